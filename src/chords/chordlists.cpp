#include "chords/chordlists.h"

#include "app/mainwindow.h"
#include "chords/vocabulary.h"
#include "platform/twips.h"

#include <QListWidget>

namespace quorvel {

namespace {
QListWidget* makeList(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    placeTwips(list, left, top, width, height);
    return list;
}
} // namespace

ChordLists::ChordLists(MainWindow& window) : QObject(&window), w_(window)
{
    lstRoot_ = makeList(&w_, "lstRoot", 840, 5535, 1335, 2595);
    for (auto label : chords::kRootLabels)
        lstRoot_->addItem(QString::fromUtf8(label.data(), static_cast<int>(label.size())));
    for (auto label : chords::kSlashEntries)
        lstRoot_->addItem(QString::fromUtf8(label.data(), static_cast<int>(label.size())));

    lstVar_ = makeList(&w_, "lstVar", 2280, 5550, 1095, 2595);
    for (auto label : chords::kVarLabels)
        lstVar_->addItem(QString::fromUtf8(label.data(), static_cast<int>(label.size())));
}

int ChordLists::rootIndex() const
{
    return lstRoot_->currentRow();
}

std::string ChordLists::rootText() const
{
    const QListWidgetItem* item = lstRoot_->currentItem();
    return item ? item->text().toStdString() : std::string();
}

std::string ChordLists::varText() const
{
    const QListWidgetItem* item = lstVar_->currentItem();
    return item ? item->text().toStdString() : std::string();
}

void ChordLists::appendRoot(const std::string& text)
{
    lstRoot_->addItem(QString::fromStdString(text));
}

} // namespace quorvel
