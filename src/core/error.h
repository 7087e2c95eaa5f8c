// The error value every fallible operation returns: one finished message
// for the user. Callers pass it on or wrap it ("context: " + inner.message);
// they never inspect a code.
#pragma once

#include <expected>
#include <string>

struct Error {
    std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error{std::move(message)}); }
