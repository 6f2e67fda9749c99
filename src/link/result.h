#pragma once

#include <string>
#include <utility>
#include <variant>

// The one way the program returns "a value, or why there is none".

namespace vextan {

/// Why a Result holds no value: a message for the operator.
struct Failure {
    std::string message;
};

/// A value of type T, or a Failure. `Result<void>` holds no value, only success.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}            // NOLINT: implicit by design
    Result(Failure failure) : m_state(std::move(failure)) {}  // NOLINT: implicit by design

    [[nodiscard]] bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    /// The value; only when ok().
    [[nodiscard]] const T& value() const { return std::get<0>(m_state); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    /// The failure's message; empty when ok().
    [[nodiscard]] const std::string& error() const {
        static const std::string kNone;
        return ok() ? kNone : std::get<1>(m_state).message;
    }

private:
    std::variant<T, Failure> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_error(std::move(failure.message)), m_ok(false) {}  // NOLINT

    [[nodiscard]] bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    std::string m_error;
    bool m_ok = true;
};

/// A failed Result of any type: `return fail("Invalid parity: " + text);`.
inline Failure fail(std::string message) { return Failure{std::move(message)}; }

}  // namespace vextan
