#include "util/SecretText.h"

#include <algorithm>
#include <utility>

namespace korvane::util {

void WipeBytes(void* bytes, std::size_t length) {
    auto* at = static_cast<volatile unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i) at[i] = 0;
}

SecretText::SecretText(std::string_view text) {
    Append(text);
}

SecretText::~SecretText() {
    if (m_data) WipeBytes(m_data.get(), m_capacity);
}

SecretText::SecretText(SecretText&& other) noexcept
    : m_data(std::move(other.m_data)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        if (m_data) WipeBytes(m_data.get(), m_capacity);
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void SecretText::Grow(std::size_t atLeast) {
    if (atLeast <= m_capacity) return;
    const std::size_t capacity = std::max<std::size_t>({atLeast, 2 * m_capacity, 64});
    auto data = std::make_unique<char[]>(capacity);
    if (m_data) {
        std::copy_n(m_data.get(), m_size, data.get());
        WipeBytes(m_data.get(), m_capacity);
    }
    m_data = std::move(data);
    m_capacity = capacity;
}

void SecretText::Append(std::string_view text) {
    if (text.empty()) return;
    Grow(m_size + text.size());
    std::copy(text.begin(), text.end(), m_data.get() + m_size);
    m_size += text.size();
}

void SecretText::PopBack() {
    if (m_size == 0) return;
    --m_size;
    WipeBytes(m_data.get() + m_size, 1);
}

void SecretText::Clear() {
    if (m_data) WipeBytes(m_data.get(), m_capacity);
    m_size = 0;
}

SecretText SecretText::Copy() const {
    return SecretText(View());
}

std::string_view SecretText::View() const {
    return m_data ? std::string_view(m_data.get(), m_size) : std::string_view();
}

std::size_t SecretText::Size() const {
    return m_size;
}

bool SecretText::Empty() const {
    return m_size == 0;
}

char SecretText::Back() const {
    return m_size == 0 ? '\0' : m_data[m_size - 1];
}

}  // namespace korvane::util
