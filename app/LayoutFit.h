#pragma once
// The main window's layout on a real screen: what the language steps build
// on but the layout itself does not give. Every control's geometry as the
// window's form resource has it (each pass of the language layout starts from
// it again), the page controls and database columns grown to what the texts
// need, the controls in a scroll area with the header pinned over the part in
// view, and the window at its layout's size as far as its screen allows.
#include <QRect>

class QTabWidget;
class QWidget;
class TformMain;

// ---- small geometry steps

int Right(const QWidget* w); // its left + its width
void SetLeft(QWidget* w, int left);
void SetWidth(QWidget* w, int width);

// ---- the design layout

// Keeps the main window's layout as its form resource gives it and puts its
// controls in a scroll area whose header stays in view. Called once by the
// constructor; later calls do nothing.
void KeepDesignLayout(TformMain* form);

// Every control back where the layout has it.
void RestoreDesignLayout(TformMain& f);

// A control's geometry in the layout (its present one for a control the
// layout does not place).
QRect DesignGeometry(const QWidget* w);
int DesignWidth(const QWidget* w);
int DesignLeft(const QWidget* w);

// Back to the layout's width, or wider when `needed` asks for more.
void SetWidthAtLeastDesign(QWidget* w, int needed);

// Back to the layout's left edge, or further right when `least` asks for it.
void SetLeftAtLeastDesign(QWidget* w, int least);

// The width of a page of a tab widget as the tab widget lays it out now,
// even before it is on show, or of its controls when they need more and the
// page scrolls.
int PageWidth(QWidget* page);

// ---- fitting to the texts and the screen

// The page controls as wide as their pages need and the window can show, the
// pages that need more scrolling inside themselves; then the telephone-book
// buttons at their pages' right edges, the database list with its page, the
// header and the window. Again when the window, once framed, shows less than
// its pages were fitted to.
void FitPages(TformMain& f);

// A tab widget as wide as its widest page needs, never narrower than its
// layout nor, beyond that, wider than `widest`; a page that needs more
// scrolls inside itself, a row of tabs that does not fit scrolls.
void FitTabs(QTabWidget* tabs, int widest);

// The database list's columns grown to their cells and captions as far as the
// list has room; a column the user dragged keeps the user's width.
void FitDatabaseColumns(TformMain& f);

// The header as wide as the controls below it, and the window at the size of
// the layout on its screen.
void FitWindow(TformMain& f);

// The selected repeater's text as wide as its text, as far as the header
// has room for it left of the battery gauge.
void FitSelectedRepeater(TformMain& f);

// The main window at the size its layout needs, as far as the available area
// of its screen allows, and moved onto that area.
void FitWindowToScreen(TformMain* form);
