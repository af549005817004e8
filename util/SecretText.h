#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace korvane::util {

// Zeroes the bytes through a volatile pointer, so that the compiler cannot drop the stores as dead.
void WipeBytes(void* bytes, std::size_t length);

// A password in memory: its bytes are wiped when it is dropped, cleared, or moved to a larger
// buffer, and it is never copied behind the caller's back (Copy says so). One owner; no locks.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text);
    ~SecretText();
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    void Append(std::string_view text);
    void PopBack();
    // Wipes every byte and keeps the buffer.
    void Clear();
    SecretText Copy() const;

    std::string_view View() const;
    std::size_t Size() const;
    bool Empty() const;
    char Back() const;

private:
    void Grow(std::size_t atLeast);

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace korvane::util
