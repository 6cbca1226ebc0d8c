#pragma once

#include "core/utils/json.h"

#include <QString>

#include <string_view>

namespace lapidor::supplier_package {

// Small checks the shipped supplier packages share. Each takes any JSON value and never throws.

// The member, or null when the key is absent (or object is not an object).
const Json &member(const Json &object, std::string_view key);
// A text that is not empty after trimming white space at both ends.
bool isNonBlankText(const Json &value);
bool isText(const Json &value, std::string_view expected);
bool isFalse(const Json &value);
bool isTrue(const Json &value);
// The package version 1 (an integer or a real equal to it).
bool isVersionOne(const Json &value);
// A SHA-256 digest written as 64 lower-case hexadecimal digits.
bool isSha256Hex(const QString &text);

// A shipped package file decoded: std::runtime_error when it cannot be read, FormatException
// when it is no JSON or holds no object.
Json readPackageObject(const QString &asset);

} // namespace lapidor::supplier_package
