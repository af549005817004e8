#include "faces/qt/DialogBuilder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeView>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "faces/qt/IpAddressEdit.h"
#include "faces/qt/SecretLineEdit.h"

// The images live in a static library, whose resource registration the linker would drop.
static void InitImageResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(images);
        return true;
    }();
    (void)done;
}

namespace korvane::ui {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs a function for one kind of event on the watched object; the event goes on unless the
// function says it was used.
class EventHook : public QObject {
public:
    EventHook(QObject* watched, std::function<bool(QObject*, QEvent*)> hook)
        : QObject(watched), m_hook(std::move(hook)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return m_hook(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_hook;
};

// A focused push button takes Enter itself and is pressed; elsewhere Enter goes to the dialog,
// which presses its default button if it has one. Qt's auto-default would instead keep the last
// focused button as the dialog's default, so that Enter in an edit field would press it later.
bool PressFocusedButtonOnEnter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr || !button->isEnabled()) return false;
    button->click();
    return true;
}

// A picture static shows its picture unchanged also when it is disabled.
class PictureLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, pixmap());
    }
};

bool TakesInput(res::ControlKind kind) {
    using res::ControlKind;
    return kind != ControlKind::Static && kind != ControlKind::GroupBox && kind != ControlKind::Bitmap &&
           kind != ControlKind::Icon;
}

int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

int ImageId(std::string_view text) {
    int id = 0;
    std::from_chars(text.data(), text.data() + text.size(), id);
    return id;
}

}  // namespace

DialogBuilder::DialogBuilder(QDialog* dialog, const res::DialogTemplate& tpl)
    : m_dialog(dialog), m_template(&tpl) {
    InitImageResources();
    // "MS Shell Dlg" names the system's dialog font, which is the application font here.
    m_font = QApplication::font();
    if (tpl.fontName != "MS Shell Dlg") m_font.setFamily(FromUtf8(tpl.fontName));
    m_font.setPointSize(tpl.pointSize);
    m_dialog->setFont(m_font);

    const QFontMetrics metrics(m_font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseUnitX = (alphabet / 26 + 1) / 2;
    m_baseUnitY = metrics.height();

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (tpl.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    m_dialog->setWindowFlags(flags);
    m_dialog->setWindowTitle(FromUtf8(tpl.caption));
    m_baseSize = QSize(DluToPixelsX(tpl.width), DluToPixelsY(tpl.height));
    m_dialog->setFixedSize(m_baseSize);
    m_fittedWidth = m_baseSize.width();

    for (const auto& control : tpl.controls) {
        QWidget* widget = CreateControl(control);
        m_controls.push_back(widget);
        m_baseRects.push_back(widget->geometry());
        if (control.id != res::kIdcStatic) m_byId.emplace(control.id, widget);
    }
    // A later sibling lies on top in Qt, so a group box or text created after the fields it frames
    // would take their clicks: everything that takes no input goes under every control that does,
    // keeping its own order.
    for (std::size_t i = tpl.controls.size(); i-- > 0;) {
        if (!TakesInput(tpl.controls[i].kind)) m_controls[i]->lower();
    }
    m_fitHook = new EventHook(m_dialog, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) FitTexts();
        if (event->type() == QEvent::Resize && m_resizable && !m_fitting) ApplyAnchors();
        return false;
    });
}

DialogBuilder::~DialogBuilder() {
    delete m_fitHook;
}

void DialogBuilder::KeepLeftMarginOnTheRight() {
    const auto& controls = m_template->controls;
    if (!controls.empty()) SetRightMargin(DluToPixelsX(controls.front().x));
}

void DialogBuilder::FitTexts() {
    if (m_fitting) return;
    m_fitting = true;
    constexpr int kGap = 2;
    std::vector<QRect> rects = m_baseRects;
    int dialogWidth = m_baseSize.width();
    const auto& controls = m_template->controls;

    const auto isObstacle = [&](std::size_t j, const QRect& band) {
        return controls[j].kind != res::ControlKind::GroupBox && m_controls[j]->isVisibleTo(m_dialog) &&
               rects[j].top() <= band.bottom() && rects[j].bottom() >= band.top();
    };

    for (std::size_t i = 0; i < controls.size(); ++i) {
        int needed = 0;
        if (controls[i].kind == res::ControlKind::Static) {
            const auto* label = static_cast<QLabel*>(m_controls[i]);
            // A text that wraps takes the lines of its box instead.
            if (label->wordWrap()) continue;
            needed = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->frameWidth() + kGap;
            // An owner that wants one layout for every language sets the widest text's width.
            needed = std::max(needed, label->minimumWidth());
        } else if (controls[i].kind == res::ControlKind::CheckBox) {
            needed = m_controls[i]->sizeHint().width();
        } else {
            continue;
        }
        QRect& rect = rects[i];
        int missing = needed - rect.width();
        if (missing <= 0) continue;

        if (controls[i].styles & res::AlignRight) {
            int leftLimit = kGap;
            for (std::size_t j = 0; j < controls.size(); ++j) {
                if (j != i && isObstacle(j, rect) && rects[j].right() < rect.left()) {
                    leftLimit = std::max(leftLimit, rects[j].right() + 1 + kGap);
                }
            }
            const int take = std::clamp(rect.left() - leftLimit, 0, missing);
            rect.setLeft(rect.left() - take);
            missing -= take;
            if (missing <= 0) continue;
        }

        int rightLimit = dialogWidth - m_rightMargin;
        for (std::size_t j = 0; j < controls.size(); ++j) {
            if (j != i && isObstacle(j, rect) && rects[j].left() > rect.right()) {
                rightLimit = std::min(rightLimit, rects[j].left() - kGap);
            }
        }
        // A box that already reaches into the right margin keeps that margin once it grows.
        const int overhang = std::max(0, rect.right() + 1 - rightLimit);
        const int take = std::clamp(rightLimit - (rect.right() + 1), 0, missing);
        rect.setWidth(rect.width() + take);
        missing -= take;
        if (missing <= 0) continue;

        // Not enough room: what stands to the right moves over, what spans the edge grows.
        const int edge = rect.right() + 1;
        for (std::size_t j = 0; j < controls.size(); ++j) {
            if (j == i) continue;
            if (rects[j].left() >= edge) {
                rects[j].translate(missing, 0);
            } else if (rects[j].right() + 1 > edge) {
                rects[j].setWidth(rects[j].width() + missing);
            }
        }
        rect.setWidth(rect.width() + missing);
        dialogWidth += missing + overhang;
    }

    m_fittedRects = rects;
    m_fittedWidth = dialogWidth;
    if (m_resizable) {
        SetSmallestSize();
    } else if (m_dialog->width() != dialogWidth) {
        m_dialog->setFixedSize(dialogWidth, m_baseSize.height());
    }
    ApplyAnchors();
    m_fitting = false;
}

void DialogBuilder::SetAnchors(int id, int anchors) {
    if (QWidget* control = Control(id)) m_anchors[control] = anchors;
}

void DialogBuilder::MakeResizable(int extraHeight) {
    m_resizable = true;
    m_extraHeight = extraHeight;
    m_dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_dialog->setSizeGripEnabled(true);
    SetSmallestSize();
    ApplyAnchors();
}

void DialogBuilder::SetSmallestSize() {
    const QSize smallest(m_fittedWidth, m_baseSize.height() + m_extraHeight);
    m_dialog->setMinimumSize(smallest);
    if (m_dialog->width() < smallest.width() || m_dialog->height() < smallest.height())
        m_dialog->resize(m_dialog->size().expandedTo(smallest));
}

void DialogBuilder::ApplyAnchors() {
    if (m_fittedRects.size() != m_controls.size()) m_fittedRects = m_baseRects;
    const int dx = m_resizable ? std::max(0, m_dialog->width() - m_fittedWidth) : 0;
    const int dy = m_resizable ? std::max(0, m_dialog->height() - m_baseSize.height() - m_extraHeight) : 0;
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        QRect rect = m_fittedRects[i];
        const auto anchored = m_anchors.find(m_controls[i]);
        const int anchors = anchored == m_anchors.end() ? 0 : anchored->second;
        if (anchors & GrowWidth) rect.setWidth(rect.width() + dx);
        if (anchors & GrowHeight) rect.setHeight(rect.height() + dy);
        if (anchors & FollowRight) rect.translate(dx, 0);
        if (anchors & FollowBottom) rect.translate(0, dy);
        if (m_controls[i]->geometry() != rect) m_controls[i]->setGeometry(rect);
    }
}

void DialogBuilder::SetBaseGeometry(int id, const QRect& rect) {
    QWidget* control = Control(id);
    const auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (control == nullptr || it == m_controls.end()) return;
    m_baseRects[static_cast<std::size_t>(it - m_controls.begin())] = rect;
    control->setGeometry(rect);
}

QWidget* DialogBuilder::Control(int id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

int DialogBuilder::DluToPixelsX(int dlu) const {
    return MulDiv(dlu, m_baseUnitX, 4);
}
int DialogBuilder::DluToPixelsY(int dlu) const {
    return MulDiv(dlu, m_baseUnitY, 8);
}

QWidget* DialogBuilder::CreateControl(const res::ControlTemplate& control) {
    using res::ControlKind;
    const QString text = FromUtf8(control.text);
    const QRect rect(DluToPixelsX(control.x), DluToPixelsY(control.y), DluToPixelsX(control.w),
                     DluToPixelsY(control.h));
    QWidget* widget = nullptr;
    bool takesFocus = true;

    switch (control.kind) {
        case ControlKind::ListView: {
            auto* list = new QTreeView(m_dialog);
            list->setRootIsDecorated(false);
            list->setItemsExpandable(false);
            list->setUniformRowHeights(true);
            list->setFrameStyle((control.styles & res::Sunken) ? QFrame::StyledPanel | QFrame::Sunken
                                                               : QFrame::NoFrame);
            widget = list;
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(m_dialog);
            widget = combo;
            break;
        }
        case ControlKind::Static: {
            auto* label = new QLabel(text, m_dialog);
            label->setTextFormat(Qt::PlainText);
            Qt::Alignment align = (control.styles & res::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
            if (control.styles & res::Sunken) {
                label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
                align |= Qt::AlignVCenter;
            } else {
                align |= Qt::AlignTop;
            }
            label->setAlignment(align);
            widget = label;
            takesFocus = false;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, m_dialog);
            button->setAutoDefault(false);
            if (control.kind == ControlKind::DefPushButton) button->setDefault(true);
            new EventHook(button, PressFocusedButtonOnEnter);
            widget = button;
            break;
        }
        case ControlKind::CheckBox:
            widget = new QCheckBox(text, m_dialog);
            break;
        case ControlKind::Edit: {
            // A password's keystrokes go to wiped memory, never into the line edit's own text.
            QLineEdit* edit = (control.styles & res::Password) ? new SecretLineEdit(m_dialog)
                                                               : new QLineEdit(text, m_dialog);
            if (control.styles & res::Number) {
                edit->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            }
            widget = edit;
            break;
        }
        case ControlKind::IpAddress:
            widget = new IpAddressEdit(m_dialog);
            break;
        case ControlKind::GroupBox:
            widget = new QGroupBox(text, m_dialog);
            takesFocus = false;
            break;
        case ControlKind::Bitmap:
        case ControlKind::Icon: {
            auto* label = new PictureLabel(m_dialog);
            const QPixmap image(FromUtf8(res::ImagePath(ImageId(control.text))));
            label->setPixmap(image);
            widget = label;
            takesFocus = false;
            break;
        }
    }

    widget->setObjectName(control.id == res::kIdcStatic ? QStringLiteral("static")
                                                        : QStringLiteral("ctl%1").arg(control.id));
    if (control.kind == res::ControlKind::ComboBox) {
        // The template's height includes the drop-down list; the closed box has its own height.
        widget->setGeometry(rect.x(), rect.y(), rect.width(), widget->sizeHint().height());
    } else if (control.kind == res::ControlKind::Bitmap || control.kind == res::ControlKind::Icon) {
        // Picture controls take the size of their picture.
        const QLabel* label = static_cast<QLabel*>(widget);
        const QSize size = label->pixmap().isNull() ? rect.size() : label->pixmap().size();
        widget->setGeometry(QRect(rect.topLeft(), size));
    } else {
        widget->setGeometry(rect);
    }
    if (takesFocus && !(control.styles & res::TabStop) && control.kind != res::ControlKind::IpAddress) {
        widget->setFocusPolicy(Qt::ClickFocus);
    }
    if (!(control.styles & res::Visible)) widget->setVisible(false);
    if (control.styles & res::Disabled) widget->setEnabled(false);
    return widget;
}

void BindHandlers(const DialogBuilder& builder, const std::vector<HandlerBinding>& table) {
    for (const auto& binding : table) {
        QWidget* widget = builder.Control(binding.id);
        if (widget == nullptr) continue;
        const std::function<void()> handler = binding.handler;
        switch (binding.event) {
            case ControlEvent::Clicked:
                if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                    QObject::connect(button, &QAbstractButton::clicked, button, [handler] { handler(); });
                }
                break;
            case ControlEvent::DoubleClicked:
                if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
                    // After the view itself: the first click of the double-click has chosen the row.
                    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [handler] { handler(); });
                    new EventHook(view->viewport(), [view, handler](QObject*, QEvent* event) {
                        if (event->type() == QEvent::MouseButtonDblClick &&
                            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                            !view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint())
                                 .isValid()) {
                            handler();
                        }
                        return false;
                    });
                }
                break;
            case ControlEvent::RightClicked:
                if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
                    // As in a report list, a right-click beside the rows drops the selection.
                    new EventHook(view->viewport(), [view](QObject*, QEvent* event) {
                        if (event->type() == QEvent::MouseButtonPress) {
                            const auto* mouse = static_cast<QMouseEvent*>(event);
                            if (mouse->button() == Qt::RightButton &&
                                !view->indexAt(mouse->position().toPoint()).isValid()) {
                                view->clearSelection();
                            }
                        }
                        return false;
                    });
                }
                widget->setContextMenuPolicy(Qt::CustomContextMenu);
                QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                                 [handler] { handler(); });
                break;
            case ControlEvent::SelectionChanged:
                if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                    QObject::connect(combo, &QComboBox::activated, combo, [handler] { handler(); });
                }
                break;
        }
    }
}

}  // namespace korvane::ui
