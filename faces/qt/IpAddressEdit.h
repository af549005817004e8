#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "texts/UiTexts.h"

class QLineEdit;

namespace korvane::ui {

// An IPv4 address entry: four fields of 0..255 separated by dots. It is one tab stop in its
// dialog; within it, "." or a third digit moves to the next field (a "." typed right after the
// third digit moved on is that move), and the field moved to is selected, so typing replaces it. A
// number over 255 becomes 255, the field keeps the focus and a balloon says why. A whole address
// pasted into any field fills all four.
class IpAddressEdit : public QWidget {
    Q_OBJECT

public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    // The first (most significant) octet lands in the first field.
    void SetAddress(std::uint32_t hostOrder);
    // Parsed as inet_addr does; a text it does not accept (the empty text included) shows as
    // 255.255.255.255.
    void SetAddressText(std::string_view text);
    // A blank field reads as 0.
    std::array<int, 4> Fields() const;
    // "%d.%d.%d.%d" of Fields().
    std::string Text() const;

    QLineEdit* Field(int index) const;
    // Each field as typed: nullopt for a blank one.
    std::array<std::optional<int>, 4> FieldValues() const;
    // The language of the balloon texts.
    void SetLanguage(texts::LanguageIndex language) { m_language = language; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FocusField(int index, bool selectAll);

    std::array<QLineEdit*, 4> m_fields{};
    texts::LanguageIndex m_language = 2;
    // The field that a third digit moved the focus to, until the next key or the focus leaves it.
    int m_movedOnTo = -1;
};

}  // namespace korvane::ui
