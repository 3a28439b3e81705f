/*
 * Builds the root and type lists, turns their clicks into chord lookups and keeps the six note
 * files of the chosen chord. A lookup first tells the chart that it starts, then sends the chord
 * name, fills the note files from a voicing, hands them to the chart panel and redraws the whole
 * neck. User clicks and selections made in code both end in the list's click handler.
 * replaceRootFrom rewrites the root list's tail without running it.
 */
#include "chords/chordlists.h"

#include "app/mainwindow.h"
#include "chart/chartpanel.h"
#include "chords/vocabulary.h"
#include "chords/voicingtable.h"
#include "custom/customchords.h"
#include "neckview/neckview.h"
#include "platform/fonts.h"
#include "platform/twips.h"
#include "sound/soundengine.h"

#include <QEvent>
#include <QListWidget>

namespace quorvel {

namespace {


QListWidget* makeList(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFont(verdana(8.25));
    placeTwips(list, left, top, width, height);
    return list;
}

QString qtext(std::string_view text)
{
    // Passing the length explicitly means the labels need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

ChordLists::ChordLists(MainWindow& window) : QObject(&window), w_(window)
{
    lstRoot_ = makeList(&w_, "lstRoot", 840, 5535, 1335, 2595);
    for (auto label : chords::kRootLabels)
        lstRoot_->addItem(qtext(label));
    for (auto label : chords::kSlashEntries)
        lstRoot_->addItem(qtext(label));

    lstVar_ = makeList(&w_, "lstVar", 2280, 5550, 1095, 2595);
    for (auto label : chords::kVarLabels)
        lstVar_->addItem(qtext(label));

    // The hooks are members because the connections made in hook capture them by reference.
    rootHook_ = {lstRoot_, &ChordLists::lstRootClick};
    varHook_ = {lstVar_, &ChordLists::lstVarClick};
    hook(rootHook_);
    hook(varHook_);
}

void ChordLists::hook(ClickHook& h)
{
    // A changed row (mouse or keys) runs the handler; a click on the row that was already
    // current runs it too, as no row change reports it.
    connect(h.list, &QListWidget::currentRowChanged, this, [this, &h](int) {
        // fromCode is true while select or replaceRootFrom set the row, so those row changes do
        // not run the handler here.
        if (!h.fromCode)
            (this->*h.click)();
    });
    connect(h.list, &QListWidget::itemClicked, this, [this, &h](QListWidgetItem* item) {
        // A click that moved the row has already run the handler through currentRowChanged, so
        // only a click on the row that was current at the press runs it here.
        if (h.list->row(item) == h.rowAtPress)
            (this->*h.click)();
    });
    h.list->viewport()->installEventFilter(this);
}

bool ChordLists::eventFilter(QObject* watched, QEvent* event)
{
    // The press is seen before the list moves its current row, so rowAtPress holds the row that
    // was current before the click.
    if (event->type() == QEvent::MouseButtonPress) {
        for (ClickHook* h : {&rootHook_, &varHook_})
            if (watched == h->list->viewport())
                h->rowAtPress = h->list->currentRow();
    }
    return QObject::eventFilter(watched, event);
}

void ChordLists::select(ClickHook& h, int index)
{
    // An index outside the list is ignored and runs no handler.
    if (index < 0 || index >= h.list->count())
        return;
    // The row is set silently and the handler then runs exactly once, even when the row was
    // already current.
    h.fromCode = true;
    h.list->setCurrentRow(index);
    h.fromCode = false;
    (this->*h.click)();
}

void ChordLists::selectRoot(int index)
{
    select(rootHook_, index);
}

void ChordLists::selectVar(int index)
{
    select(varHook_, index);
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

void ChordLists::replaceRootFrom(int from, const std::vector<std::string>& texts, int current)
{
    rootHook_.fromCode = true;
    int same = 0;
    // Keeps the rows that already match, e.g. from 14 with rows "A","B","C" and texts "A","X":
    // same is 1, rows 15 and 16 are removed and "X" is added.
    while (same < static_cast<int>(texts.size()) && from + same < lstRoot_->count() &&
           lstRoot_->item(from + same)->text() == QString::fromStdString(texts[static_cast<std::size_t>(same)]))
        ++same;
    while (lstRoot_->count() > from + same)
        delete lstRoot_->takeItem(lstRoot_->count() - 1);
    for (std::size_t i = static_cast<std::size_t>(same); i < texts.size(); ++i)
        lstRoot_->addItem(QString::fromStdString(texts[i]));
    // A current outside the list leaves no row chosen.
    if (current < 0 || current >= lstRoot_->count()) {
        lstRoot_->setCurrentRow(-1);
        lstRoot_->clearSelection();
    } else if (current != lstRoot_->currentRow()) {
        lstRoot_->setCurrentRow(current);
    }
    rootHook_.fromCode = false;
}

void ChordLists::startLookup()
{
    // The chart first hears of a new lookup, before the chord's own values.
    w_.chart().send("highest", "1");
    // A `lowest` of 20 announces the lookup; the chart moves its window only when a chart update's
    // fret2num follows.
    w_.chart().send("lowest", "20");
}

void ChordLists::finishLookup()
{
    showlistchord();
    w_.neck().showwholeneckchord();
}

void ChordLists::lstRootClick()
{
    listchord = true;
    chordorigin = kOriginPresets;
    // The separator row starts no lookup.
    if (rootText() != chords::kSeparator) {
        startLookup();
        if (chords::rootIndex(rootText()))
            lstVar_->setEnabled(true);
        w_.chart().send("chordname", chords::chordname(rootText(), varText()));
        // A slash entry disables the type list and sends its own text as the name, replacing the
        // name just sent.
        if (chords::slashIndex(rootText())) {
            lstVar_->setEnabled(false);
            w_.chart().send("chordname", rootText());
        }
        finishLookup();
    }
    // Rows below the separator are saved chords. selectVar(0) runs lstVarClick, so another lookup
    // starts before the saved chord is shown.
    if (rootIndex() > chords::kSeparatorIndex) { // a saved custom chord
        selectVar(0);
        lstVar_->setEnabled(false);
        w_.sound().setNotesources(kCustom);
        int number = rootIndex();
        w_.custom().showcustomchord(number);
    }
    listchord = true;
}

void ChordLists::lstVarClick()
{
    startLookup();
    w_.chart().send("chordname", chords::chordname(rootText(), varText()));
    finishLookup();
}

void ChordLists::showlistchord()
{
    const std::string root = rootText();
    if (auto r = chords::rootIndex(root))
        showrootchord(*r, root, varText());
    else if (auto s = chords::slashIndex(root))
        showslashchord(*s);
}

void ChordLists::showrootchord(int own, const std::string& root, const std::string& var)
{
    // The voicing is set only when the root text is the label at its own index. Otherwise the
    // chart is still updated, using the note files as they were.
    if (root == chords::kRootLabels[static_cast<size_t>(own)])
        if (const chords::Voicing* v = chords::rootVoicing(root, var))
            setNotefiles(*v);
    w_.chart().showchordchart();
}

void ChordLists::showslashchord(int slash)
{
    setNotefiles(chords::kSlashVoicings[static_cast<size_t>(slash)]);
    w_.chart().showchordchart();
}

void ChordLists::setNotefiles(const chords::Voicing& v)
{
    // Fills string 6 first, down to string 1.
    for (int s = kStrings; s >= 1; --s) // string 6 first
        notefile[s] = chords::notefile(s, v.fret(s));
}

} // namespace quorvel
