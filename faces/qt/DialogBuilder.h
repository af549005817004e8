#pragma once

#include <QDialog>
#include <QFont>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "res/Resources.h"

namespace korvane::ui {

// Turns a dialog template into Qt widgets: caption, font, fixed size, and every control as a child
// of the dialog at its place, in creation order (= tab order), with its resource text.
class DialogBuilder {
public:
    DialogBuilder(QDialog* dialog, const res::DialogTemplate& tpl);
    ~DialogBuilder();
    DialogBuilder(const DialogBuilder&) = delete;
    DialogBuilder& operator=(const DialogBuilder&) = delete;

    QWidget* Control(int id) const;  // nullptr when there is none
    template <class T>
    T* ControlAs(int id) const {
        return qobject_cast<T*>(Control(id));
    }

    // Through the dialog font's average character width and height, rounded as the window system
    // rounds dialog units.
    int DluToPixelsX(int dlu) const;
    int DluToPixelsY(int dlu) const;

    QDialog* Dialog() const { return m_dialog; }
    const res::DialogTemplate& Template() const { return *m_template; }
    // Every control in creation order, those without an id of their own included.
    const std::vector<QWidget*>& Controls() const { return m_controls; }

    // Our fonts and the longer texts of some languages do not always fit the boxes of the
    // templates. A static text or check box whose text is too wide grows: a right-aligned one to
    // the left into free space, any other to the right into free space, and when that is not
    // enough, everything to its right moves over and the dialog grows by the rest. Runs by itself
    // when the dialog is shown and whenever a text changes while it is visible. A static text's
    // minimum width counts as the width its text needs; one that wraps is left as it is.
    void FitTexts();
    // Moves a control's place in the template, from which FitTexts starts.
    void SetBaseGeometry(int id, const QRect& rect);
    // The room FitTexts leaves between a grown text and the dialog's right edge (pixels).
    void SetRightMargin(int pixels) { m_rightMargin = pixels; }
    // The same room on the right as the template's first control has on the left.
    void KeepLeftMarginOnTheRight();

    // How a control follows a dialog made larger than its template: it grows with the extra width
    // or height, or moves with the right or bottom edge.
    enum Anchor { GrowWidth = 1, GrowHeight = 2, FollowRight = 4, FollowBottom = 8 };
    void SetAnchors(int id, int anchors);
    // The person may make the dialog larger; the template's layout (as FitTexts leaves it) and
    // `extraHeight` pixels below it for the owner's own controls is its smallest size.
    void MakeResizable(int extraHeight);
    // The template's size as FitTexts leaves it, without the extra height.
    QSize FittedSize() const { return QSize(m_fittedWidth, m_baseSize.height()); }

private:
    QWidget* CreateControl(const res::ControlTemplate& control);
    // The fitted places moved and grown by the dialog's size beyond its smallest.
    void ApplyAnchors();
    void SetSmallestSize();

    QDialog* m_dialog;
    const res::DialogTemplate* m_template;
    QFont m_font;
    int m_baseUnitX = 0;
    int m_baseUnitY = 0;
    std::vector<QWidget*> m_controls;
    std::vector<QRect> m_baseRects;  // where the template puts each control
    QSize m_baseSize;
    std::map<int, QWidget*> m_byId;
    QObject* m_fitHook = nullptr;
    bool m_fitting = false;
    int m_rightMargin = 2;
    std::vector<QRect> m_fittedRects;
    int m_fittedWidth = 0;
    std::map<QWidget*, int> m_anchors;
    bool m_resizable = false;
    int m_extraHeight = 0;
};

enum class ControlEvent { Clicked, DoubleClicked, RightClicked, SelectionChanged };
struct HandlerBinding {
    int id;
    ControlEvent event;
    std::function<void()> handler;
};

// One table per dialog: connects each (control id, event) to its handler. Clicked: a button's
// click. DoubleClicked, RightClicked: a double-click or a right-click anywhere in a list (after the
// click has changed the selection). SelectionChanged: the user chose an entry of a combo box.
void BindHandlers(const DialogBuilder& builder, const std::vector<HandlerBinding>& table);

}  // namespace korvane::ui
