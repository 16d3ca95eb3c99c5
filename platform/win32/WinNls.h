#pragma once
// The national-language calls of the language lookup. The user's UI language
// comes from the POSIX locale (LC_ALL, LC_MESSAGES, LANG, in that order).
#include "platform/win32/WinTypes.h"

namespace platform::win32 {

inline constexpr int LOCALE_NAME_MAX_LENGTH = 85;
inline constexpr DWORD LOCALE_ALLOW_NEUTRAL_NAMES = 0x08000000u;

// The language identifier of the POSIX locale; en-US (0x0409) for "C",
// "POSIX" or an unset locale, 0 for a locale the table does not know.
LANGID GetUserDefaultUILanguage();
// Two-call sizing: cchName 0 answers the size needed (terminator included).
// Answers the characters written with the terminator, 0 on failure.
int LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD dwFlags);

}  // namespace platform::win32
