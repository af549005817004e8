#pragma once

#include <optional>
#include <utility>

namespace korvane::util {

// A value or an error, as calls that reach another host return them.
template <class T, class E>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(E error) : m_error(std::move(error)) {}
    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    const E& error() const { return m_error; }

private:
    std::optional<T> m_value;
    E m_error{};
};

template <class E>
class Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_ok(false), m_error(std::move(error)) {}
    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return m_error; }

private:
    bool m_ok = true;
    E m_error{};
};

}  // namespace korvane::util
