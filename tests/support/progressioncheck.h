#pragma once
#include "app/mainwindow.h"
#include "chords/chordlists.h"
#include "audio/noteplayer.h"
#include "progression/namechorddialog.h"
#include "progression/progressions.h"
#include "sound/soundengine.h"
#include "support/perstring_values.h"
#include "support/rig.h"
#include "support/soundcheck.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// A started window whose start-up loader has run, with helpers to answer the naming dialog.
class ProgressionTest : public ::testing::Test {
protected:
    Rig rig;
    MainWindow& w = rig.window();
    Progressions& prog = w.progressions();
    SoundEngine& sound = w.sound();

    void SetUp() override
    {
        rig.clock.advance(100); // the start-up loader and the first chord load
        rig.audio.clearLog();
    }

    void press(const char* button) { w.findChild<QPushButton*>(button)->click(); }

    // Queues the naming dialog's answer: the beat count and a typed name under "Custom:", or
    // the TAB name when `name` is empty; then "Add Chord".
    void answer(const std::string& beats, std::optional<std::string> name = {})
    {
        rig.dialogs.queue([this, beats, name](QDialog&) {
            NameChordDialog& d = prog.frmNamechord();
            d.txtBeats()->setText(QString::fromStdString(beats));
            if (name) {
                d.optCust()->setChecked(true);
                d.text1()->setText(QString::fromStdString(*name));
            } else {
                d.optTab()->setChecked(true);
            }
            d.cmdSave()->click();
        });
    }

    void add(const std::string& beats, std::optional<std::string> name = {})
    {
        answer(beats, std::move(name));
        press("cmdAddtoP");
    }

    // Looks a chord up through the two lists and lets its sound load.
    void lookUp(int root, int var = 0)
    {
        w.lists().selectRoot(root);
        w.lists().selectVar(var);
        rig.clock.advance(100);
    }

    // The six paths of a beat's players ("?" where the beat has none).
    std::vector<std::string> beatPaths(int beat) const
    {
        std::vector<std::string> paths;
        for (int s = 1; s <= kStrings; ++s) {
            const NotePlayer* p = prog.beatPlayer(beat, s);
            paths.push_back(p ? p->loadpath() : "?");
        }
        return paths;
    }

    // The full paths of a TAB name's note files in the current set.
    std::vector<std::string> chordPaths(const std::string& tab) const
    {
        std::vector<std::string> paths;
        for (const std::string& file : values(tabNotefiles(tab)))
            paths.push_back(sound.notePath(file));
        return paths;
    }

    std::vector<std::string> bank1Paths() const
    {
        std::vector<std::string> paths;
        for (int s = 1; s <= kStrings; ++s)
            paths.push_back(sound.bankPlayer(SoundEngine::kBank1, s)->loadpath());
        return paths;
    }
};

} // namespace quorvel::test
