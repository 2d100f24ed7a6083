#pragma once
// A regular expression's pattern as the language writes it, in the syntax of
// the library it runs on (PCRE2, in UTF mode on 32-bit characters), and the
// library's character for each code unit of the language's texts.
//
// The language's texts are sequences of UTF-16 code units, and so are what
// its regular expressions match: a character outside the Basic Multilingual
// Plane is two, its high half and its low half, which a pattern names,
// matches and counts apart as any other character ("." takes one half).
// The library is given each code unit as one character of its own, so that
// the offsets it reports are the text's; a half, which is no character in
// the library's Unicode, stands for it as one of the private use characters
// from kHalves on, which no code unit can be otherwise.

#include <QChar>
#include <QString>

namespace script::builtins {

inline constexpr char32_t kHalves = 0x10F000;

constexpr char32_t engineCharacter(char16_t unit) {
    return QChar::isSurrogate(unit) ? kHalves + (unit - 0xD800) : char32_t(unit);
}

// The pattern as the language writes it, in the library's syntax:
// - \uFFFF is the code unit of that value, the half of a pair as well;
// - a range of a class over halves of pairs holds them, whatever else it holds;
// - \v is the vertical tab alone, where the library's is any vertical space;
// - under MultiLine ^ and $ also match after and before a carriage return
//   (and so between the two of a CR LF): the library's line break is the
//   line feed alone, so that . matches a carriage return as the language
//   documents. A ^ or $ with a quantifier is left to the library, whose
//   error it is.
// What is quoted (\Q...\E), inside a comment, or a verb is copied as it is.
QString libraryPattern(const QString& pattern, bool multiLine);

}  // namespace script::builtins
