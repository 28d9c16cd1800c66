#include "app/LayoutFit.h"

#include "app/Languages.h"
#include "app/Main.h"
#include "platform/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

int Right(const QWidget* w)
{
    return w->x() + w->width();
}

void SetLeft(QWidget* w, int left)
{
    w->move(left, w->y());
}

void SetWidth(QWidget* w, int width)
{
    w->resize(width, w->height());
}

namespace {

// The pages' rectangle in a tab widget, worked out the way the tab widget lays
// them out: from the style's contents rectangle of its pane. A page takes it
// only when the tab widget is next laid out, which for one not on show is
// later than the layout here needs it.
QRect PageRect(QTabWidget* pages)
{
    QStyleOptionTabWidgetFrame option;
    option.initFrom(pages);
    option.lineWidth = pages->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, pages);
    option.shape = pages->tabBar()->shape();
    option.tabBarSize = pages->tabBar()->sizeHint();
    option.rect = pages->rect();
    return pages->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, pages);
}

// Hidden in the layout: such controls (kept for a later state, or never
// shown) take no room when a page is measured, whatever they show now.
bool HiddenInDesign(const QWidget* w)
{
    const QVariant kept = w->property("designHidden");
    return kept.isValid() ? kept.toBool() : w->isHidden();
}

// The controls the layout places: named ones whose place their parent does
// not manage (no Qt layout, not the pages of a tab widget, not Qt's own parts).
std::vector<QWidget*> PlacedControls(QWidget& window)
{
    std::vector<QWidget*> placed;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QWidget* parent = w->parentWidget();
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith("qt_") || !parent || parent->layout() ||
            parent->objectName().isEmpty() || parent->objectName().startsWith("qt_"))
            continue;
        placed.push_back(w);
    }
    return placed;
}

} // namespace

namespace {

// The tab widget whose page `page` is.
QTabWidget* PagesOf(QWidget* page)
{
    for (QWidget* w = page->parentWidget(); w; w = w->parentWidget())
        if (auto* pages = qobject_cast<QTabWidget*>(w))
            return pages;
    return nullptr;
}

// The widget that holds a page's controls: the page itself, or the one its
// scroll area scrolls (see ScrollInside).
QWidget* ControlsOf(QWidget* page)
{
    auto* controls = page->findChild<QWidget*>(page->objectName() + "Controls");
    return controls ? controls : page;
}

} // namespace

int PageWidth(QWidget* page)
{
    QTabWidget* pages = PagesOf(page);
    if (!pages)
        return page->width();
    return std::max(PageRect(pages).width(), ControlsOf(page)->minimumWidth());
}

// A control's geometry in the window's layout, as the constructor found it:
// every pass of the layout starts from it again, so the layout is a function
// of the texts alone and never of the passes before it.
QRect DesignGeometry(const QWidget* w)
{
    const QVariant kept = w->property("designGeometry");
    return kept.isValid() ? kept.toRect() : w->geometry();
}

int DesignWidth(const QWidget* w)
{
    return DesignGeometry(w).width();
}

int DesignLeft(const QWidget* w)
{
    return DesignGeometry(w).x();
}

// Back to the layout's width, or wider when `needed` asks for more.
void SetWidthAtLeastDesign(QWidget* w, int needed)
{
    SetWidth(w, std::max(DesignWidth(w), needed));
}

// Back to the layout's left edge, or further right when `least` asks for it.
void SetLeftAtLeastDesign(QWidget* w, int least)
{
    SetLeft(w, std::max(DesignLeft(w), least));
}

void RestoreDesignLayout(TformMain& f)
{
    for (QWidget* w : PlacedControls(f))
        w->setGeometry(DesignGeometry(w));
    for (QTabWidget* tabs : {f.pageMain, f.pageKvt})
        for (int i = 0; i < tabs->count(); ++i)
            ControlsOf(tabs->widget(i))->setMinimumSize(0, 0);
}

namespace {

// What a page's controls need: their right edge and a margin of 4 pixels,
// their foot.
QSize Needed(QWidget* page)
{
    QSize needed;
    for (QObject* o : ControlsOf(page)->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !HiddenInDesign(w))
            needed = needed.expandedTo(QSize(Right(w) + 4, w->y() + w->height()));
    return needed;
}

// Every page at the tab widget's page size at once, not only the one in
// front; a page whose controls need more scrolls to them. A scroll area lays
// out what it scrolls only once it is on show: until then it is placed here
// as it will place it.
void SizePages(QTabWidget* tabs)
{
    const QRect rect = PageRect(tabs);
    const int bar = tabs->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        page->resize(rect.size());
        auto* scroll = page->findChild<QScrollArea*>(page->objectName() + "Scroll", Qt::FindDirectChildrenOnly);
        if (!scroll)
            continue;
        const QSize needed = Needed(page);
        scroll->widget()->setMinimumSize(needed);
        scroll->setGeometry(QRect(QPoint(), rect.size()));
        // A bar along one edge takes room from the other.
        QSize view = rect.size();
        bool across = needed.width() > view.width(), down = needed.height() > view.height();
        across = across || (down && needed.width() > view.width() - bar);
        down = down || (across && needed.height() > view.height() - bar);
        view -= QSize(down ? bar : 0, across ? bar : 0);
        scroll->widget()->resize(view.expandedTo(needed));
    }
}

} // namespace

// A tab widget as wide as its widest page needs, never narrower than its
// layout nor, beyond that, wider than `widest`: a page whose controls need
// more scrolls inside itself. Its tabs do not widen it: a row of tabs that
// does not fit scrolls.
void FitTabs(QTabWidget* tabs, int widest)
{
    tabs->setUsesScrollButtons(true);
    tabs->setElideMode(Qt::ElideNone);
    SetWidth(tabs, DesignWidth(tabs));
    const int page = PageRect(tabs).width();
    int needed = page;
    for (int i = 0; i < tabs->count(); ++i)
        needed = std::max(needed, Needed(tabs->widget(i)).width());
    SetWidth(tabs, std::max(DesignWidth(tabs), std::min(tabs->width() + needed - page, widest)));
    SizePages(tabs);
}

namespace {

// Widths of the database list's columns as the language's texts need them:
// from the layout's widths, each grown to its cells whatever room that takes
// (what the rows say matters most, and a list wider than its room scrolls
// sideways), then to its caption as far as the list has room. The captions
// that fit whole get theirs, the smallest shortfall first; what room is left
// is shared among those still cut, so no part of the list stays empty while
// a caption is cut.
QList<int> LaidColumnWidths(TformMain& f, const QList<int>& design)
{
    QTreeWidget* view = f.viewDatabase;
    auto T = [&f](int id) { return QString::fromStdString(LangText(&f, id)); };
    const int columns = int(design.size());
    int room = view->width() - 2 * view->frameWidth() -
               view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    for (int width : design)
        room -= width;
    QList<int> widths = design;
    auto growTo = [&](int c, int needed) {
        const int grow = needed - widths[c];
        if (grow > 0 && grow <= room) {
            widths[c] += grow;
            room -= grow;
        }
    };
    // The texts the language gives these cells, and those of the rows listed,
    // which keep the language they were read in.
    std::pair<int, QStringList> cells[] = {{2, {T(255), T(256)}}, {4, {T(27), T(28)}}};
    for (auto& [column, texts] : cells)
        for (int row = 0; row < view->topLevelItemCount(); ++row)
            texts.append(view->topLevelItem(row)->text(column));
    for (const auto& [column, texts] : cells)
        for (const QString& text : texts)
            if (column < columns) {
                const int grow = DatabaseCellWidth(view, text) - widths[column];
                if (grow > 0) {
                    widths[column] += grow;
                    room -= grow; // below 0: the list scrolls
                }
            }
    QList<int> caption(columns);
    std::vector<int> order;
    for (int c = 0; c < columns; ++c) {
        caption[c] = view->header()->sectionSizeHint(c);
        order.push_back(c);
    }
    auto shortfall = [&](int c) { return caption[c] - widths[c]; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return shortfall(a) < shortfall(b); });
    for (int c : order)
        growTo(c, caption[c]);
    // The room left, a pixel at a time to each caption still cut.
    for (bool granted = true; room > 0 && granted;) {
        granted = false;
        for (int c = 0; c < columns && room > 0; ++c)
            if (shortfall(c) > 0) {
                ++widths[c];
                --room;
                granted = true;
            }
    }
    return widths;
}

} // namespace

// Each column at the width its language's texts need; a column the user has
// dragged keeps the user's width in every language and across starts. The
// stored widths do not say which were dragged: at a start, one that is
// neither the form's width nor what the start's language lays out is the
// user's; for a column whose caption is cut, within a few pixels (the list's
// room, and with it the widths the cut captions share, changes by a few
// pixels once the window is framed). Later, a width other than the one last
// laid out is the user's.
void FitDatabaseColumns(TformMain& f)
{
    constexpr int kFrameSlack = 4;
    QTreeWidget* view = f.viewDatabase;
    const int columns = view->columnCount();
    const QList<int> design = view->property("designColumnWidths").value<QList<int>>();
    QList<int> dragged = view->property("draggedColumnWidths").value<QList<int>>(); // -1: not dragged
    const QList<int> laid = view->property("laidColumnWidths").value<QList<int>>();
    if (design.size() != columns)
        return;
    const QList<int> fitted = LaidColumnWidths(f, design);
    if (dragged.size() != columns)
        dragged = QList<int>(columns, -1);
    QList<int> widths(columns);
    for (int c = 0; c < columns; ++c) {
        const int now = view->columnWidth(c);
        const bool shares = view->header()->sectionSizeHint(c) > fitted[c]; // its caption cut
        if (laid.size() == columns ? now != laid[c]
                                   : now != design[c] && std::abs(now - fitted[c]) > (shares ? kFrameSlack : 0))
            dragged[c] = now;
        widths[c] = dragged[c] >= 0 ? dragged[c] : fitted[c];
        view->setColumnWidth(c, widths[c]);
    }
    view->setProperty("draggedColumnWidths", QVariant::fromValue(dragged));
    view->setProperty("laidColumnWidths", QVariant::fromValue(widths));
}

namespace {

// On a window narrower than its layout the header stays over the part in
// view, so that the lamps and the gauge are never scrolled out of sight.
void PinHeader(TformMain& f)
{
    const auto* scroll = qobject_cast<const QScrollArea*>(f.centralWidget());
    const int full = f.property("headerWidth").toInt();
    if (scroll == nullptr || full <= 0)
        return;
    const int visible = scroll->viewport()->width();
    if (visible < full)
        f.panelHeader->setGeometry(scroll->horizontalScrollBar()->value(), f.panelHeader->y(), visible,
                                   f.panelHeader->height());
    else
        f.panelHeader->setGeometry(DesignLeft(f.panelHeader), f.panelHeader->y(), full, f.panelHeader->height());
    PlaceHeader(&f);
    FitSelectedRepeater(f);
}

// Pins the header again whenever the part in view changes size, and keeps
// the selected repeater's text as wide as the header lets it be whenever it
// changes (a label asks its parent for a new layout then).
class HeaderPin : public QObject {
public:
    explicit HeaderPin(TformMain* form) : QObject(form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched != form_->panelHeader)
            PinHeader(*form_);
        else if (event->type() == QEvent::LayoutRequest && watched == form_->panelHeader)
            FitSelectedRepeater(*form_);
        return QObject::eventFilter(watched, event);
    }

private:
    TformMain* form_;
};

// A page's controls moved onto a widget of their own in a scroll area that
// fills the page: a page whose controls do not fit scrolls inside itself, and
// shows no scroll bar while they fit. A control that takes the focus is
// scrolled into view.
void ScrollInside(QWidget* page)
{
    auto* controls = new QWidget;
    controls->setObjectName(page->objectName() + "Controls");
    for (QObject* o : page->children())
        if (auto* w = qobject_cast<QWidget*>(o)) {
            const bool hidden = w->isHidden();
            w->setParent(controls);
            w->setHidden(hidden);
        }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(page->objectName() + "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(controls);
    // The page's own background shows through, as before.
    controls->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
        if (now && scroll->widget()->isAncestorOf(now))
            scroll->ensureWidgetVisible(now);
    });
}

// A row of tabs shown again (its page control's page brought to the front)
// shows the current tab: its texts, and with them its scroll, may have
// changed while it was out of sight. On a resize a tab bar lays its tabs out
// again and scrolls the current one into view.
class CurrentTabInView : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* bar = static_cast<QTabBar*>(watched);
            QResizeEvent again(bar->size(), bar->size());
            QCoreApplication::sendEvent(bar, &again);
        }
        return false;
    }
};

// A window restored from maximized is fitted to the screen once more, where
// it must be, once the window manager has restored it: a start that opened
// maximized gave it its layout's size beneath that state and fitted its
// pages to the maximized width, but could not yet know the frame the manager
// puts around the restored window, and so the width it shows. The manager
// gives the restored place and the new frame one after the other and tells
// the window nothing of its frame, so the window looks every 20 ms until both
// have come, for at most a second.
class KeepRestoredOnScreen : public QObject {
public:
    explicit KeepRestoredOnScreen(TformMain* window) : QObject(window), window_(window)
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange &&
            static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowMaximized) &&
            window_->windowState() == Qt::WindowNoState && window_->windowHandle() &&
            window_->windowHandle()->isVisible()) {
            maximized_ = window_->size();
            maximizedFrame_ = platform::FrameExtra(window_);
            looks_ = 0;
            timer_.start();
        }
        return false;
    }

private:
    void Look()
    {
        if (window_->windowState() != Qt::WindowNoState) {
            timer_.stop();
            return;
        }
        // Pages fitted to another width than the window shows now are fitted
        // again (which puts the window on the screen too).
        const QVariant fitted = window_->property("fittedToWidth");
        if (fitted.isValid() && fitted.toInt() != platform::LargestClientSize(window_).width())
            FitPages(*window_);
        else
            platform::KeepOnScreen(window_);
        if ((window_->size() != maximized_ && platform::FrameExtra(window_) != maximizedFrame_) || ++looks_ >= 50)
            timer_.stop();
    }

    TformMain* window_;
    QTimer timer_;
    QSize maximized_;
    QSize maximizedFrame_;
    int looks_ = 0;
};

} // namespace

void FitPages(TformMain& f)
{
    // The widest the window can be on its screen, and so the widest each page
    // control can be: the window's margin of 4 right of it.
    const int shown = platform::LargestClientSize(&f).width();
    f.setProperty("fittedToWidth", shown);
    SetWidth(f.pageMain, DesignWidth(f.pageMain));
    const int rfPageDesign = PageRect(f.pageMain).width();
    const int mainWidest = shown - 4 - f.pageMain->x();
    SetWidth(f.pageMain, std::max(DesignWidth(f.pageMain), mainWidest));
    const int kvtWidest = PageRect(f.pageMain).width() - 4 - f.pageKvt->x();
    FitTabs(f.pageKvt, kvtWidest);
    FitTabs(f.pageMain, mainWidest);
    PlaceBookButtons(&f);
    SizePages(f.pageKvt); // the pages with those buttons
    // The database list grows with its page, its columns to their captions and cells.
    SetWidth(f.viewDatabase, DesignWidth(f.viewDatabase) + PageWidth(f.tabRfTest) - rfPageDesign);
    FitDatabaseColumns(f);
    FitWindow(f);
}

void FitSelectedRepeater(TformMain& f)
{
    QLabel* label = f.textSelectedRepeater;
    const int room = f.imageBattery0->x() - 8 - label->x();
    SetWidth(label, std::max(0, std::min(label->sizeHint().width(), room)));
}

// The header as wide as what stands below it; the window as large as its
// layout, and never larger than the available area of its screen: what does
// not fit then scrolls. A stored size, maybe of another language, is not
// kept; a maximized window stays so.
void FitWindow(TformMain& f)
{
    int right = 0;
    for (QWidget* control : std::initializer_list<QWidget*>{f.pageMain, f.btnAbandon, f.panelSplash})
        right = std::max(right, Right(control) + 4);
    SetWidthAtLeastDesign(f.panelHeader, right);
    f.setProperty("headerWidth", f.panelHeader->width());
    const QSize design = f.property("designSize").toSize();
    const int content = design.height() - f.menubar->sizeHint().height() - f.statusBar->sizeHint().height();
    f.centralwidget->setMinimumSize(f.panelHeader->width(), content);
    f.setProperty("layoutSize", QSize(f.panelHeader->width(), design.height()));
    FitWindowToScreen(&f);
    PinHeader(f);
}

void KeepDesignLayout(TformMain* form)
{
    TformMain& f = *form;
    if (f.property("designSize").isValid())
        return;
    f.setProperty("designSize", f.size());
    for (QWidget* w : PlacedControls(f)) {
        w->setProperty("designGeometry", w->geometry());
        w->setProperty("designHidden", w->isHidden());
    }
    QList<int> columns;
    for (int c = 0; c < f.viewDatabase->columnCount(); ++c)
        columns.append(f.viewDatabase->columnWidth(c));
    f.viewDatabase->setProperty("designColumnWidths", QVariant::fromValue(columns));
    // The pages scroll inside themselves; Tab visits the controls in the order it did.
    std::vector<QPointer<QWidget>> tabOrder;
    for (QWidget* w = f.nextInFocusChain(); w && w != &f; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            tabOrder.emplace_back(w);
    for (QTabWidget* tabs : {f.pageMain, f.pageKvt})
        for (int i = 0; i < tabs->count(); ++i)
            ScrollInside(tabs->widget(i));
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        if (tabOrder[i - 1] && tabOrder[i])
            QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // The window's controls in a scroll area: on a screen too small for the
    // layout they scroll instead of lying out of reach.
    auto* scroll = new QScrollArea;
    scroll->setObjectName("scrollClient");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(f.takeCentralWidget());
    f.setCentralWidget(scroll);
    for (QTabWidget* tabs : {f.pageMain, f.pageKvt})
        tabs->tabBar()->installEventFilter(new CurrentTabInView(tabs));
    auto* pin = new HeaderPin(form);
    scroll->viewport()->installEventFilter(pin);
    f.panelHeader->installEventFilter(pin);
    form->installEventFilter(new KeepRestoredOnScreen(form));
    QObject::connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, form, [form] { PinHeader(*form); });
}

void FitWindowToScreen(TformMain* form)
{
    // Framed now, the window may show less than its pages were fitted to
    // (once: the fitting ends here again).
    static bool refitting = false;
    const QVariant fitted = form->property("fittedToWidth");
    if (!refitting && fitted.isValid() && fitted.toInt() != platform::LargestClientSize(form).width()) {
        const QScopedValueRollback<bool> once(refitting, true);
        return FitPages(*form);
    }
    const QVariant layout = form->property("layoutSize");
    if (!layout.isValid() || form->isFullScreen())
        return;
    if (form->isMaximized()) {
        // A window that comes on the screen maximized is restored to the
        // size it had just before: that is its layout's, not the maximized
        // bounds a previous run stored. Once on the screen, the window
        // manager keeps its restored size.
        if (form->windowHandle() && form->windowHandle()->isVisible())
            return;
        const Qt::WindowStates states = form->windowState();
        form->setWindowState(states & ~Qt::WindowMaximized);
        FitWindowToScreen(form);
        form->setWindowState(states);
        return;
    }
    QSize size = layout.toSize();
    // Narrower than its layout, the window shows a scroll bar along its foot:
    // it is taller by as much, as far as the screen allows.
    if (size.width() > platform::LargestClientSize(form).width())
        size.rheight() += form->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, form);
    form->resize(size);
    platform::KeepOnScreen(form); // shrinks it to the screen where it must
}
