#pragma once
#include <QWidget>

#include <filesystem>

namespace quorvel {

struct Platform;
class ImageControl;

// The main window. Its controls keep their layout places in twips; each subsystem's component
// owns its own controls and state and reaches the others through the window.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 12270;  // twips
    static constexpr int kClientHeight = 8775;  // twips

    explicit MainWindow(Platform& platform);
    ~MainWindow() override;

    // The window's load handler: runs once, before the window is first shown.
    void load();

    Platform& platform() { return platform_; }
    const std::filesystem::path& programDir() const;
    QWidget* picture1() const;

    // Left and Top of the window in twips, where dialogs are placed from.
    int leftTwips() const;
    int topTwips() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Platform& platform_;
    ImageControl* picture1_ = nullptr;
    bool centred_ = false;
};

} // namespace quorvel
