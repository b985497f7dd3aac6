#pragma once

// Runs a stretch of a test under a locale whose decimal point is a comma, so
// that number text in files can be shown not to depend on the locale.

#include <clocale>
#include <cstring>
#include <locale>
#include <stdexcept>
#include <string>

namespace vintor::testlocale {

// Switches the C library and the C++ global locale, and back when it goes;
// active stays null when the machine has no such locale.
class CommaLocale {
public:
    CommaLocale() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        saved = current ? current : "C";
        static const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                                            "fr_FR",       "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8"};
        for (const char* name : names) {
            if (!std::setlocale(LC_ALL, name)) continue;
            if (std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                try {
                    previous = std::locale::global(std::locale(name));
                    active = name;
                    return;
                } catch (const std::runtime_error&) {
                }
            }
            std::setlocale(LC_ALL, saved.c_str());
        }
    }
    ~CommaLocale() {
        if (!active) return;
        std::locale::global(previous);
        std::setlocale(LC_ALL, saved.c_str());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    const char* active = nullptr;

private:
    std::string saved;
    std::locale previous;
};

} // namespace vintor::testlocale
