#include "model/CountryTable.h"

#include <GeoIP.h>

#include <cstring>

int CountryIdCount() { return static_cast<int>(GeoIP_num_countries()); }

namespace {

int LibraryIdByCode(const char (&text)[3]) {
    int id = GeoIP_id_by_code(text);
    return id < 0 ? 0 : id;
}

// Imports ask for the code of every proxy line; the library searches its
// table linearly, so the codes that proxy text can carry ([A-Z-]{2}) are
// answered from a table made once.
int Slot(char c) { return c == '-' ? 26 : (c >= 'A' && c <= 'Z' ? c - 'A' : -1); }

struct ImportCodeTable {
    ImportCodeTable() {
        const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
        for (int a = 0; a < 27; ++a)
            for (int b = 0; b < 27; ++b) {
                const char text[3] = {letters[a], letters[b], '\0'};
                ids[a][b] = LibraryIdByCode(text);
            }
    }
    int ids[27][27] = {};
};

}  // namespace

int CountryIdByCode(std::string_view code) {
    if (code.size() != 2) return 0;
    const int a = Slot(code[0]);
    const int b = Slot(code[1]);
    if (a >= 0 && b >= 0) {
        static const ImportCodeTable table;
        return table.ids[a][b];
    }
    char text[3] = {code[0], code[1], '\0'};
    return LibraryIdByCode(text);
}

std::string CountryDisplayName(int country) {
    if (country == 0 || country == -1) return "unknown";
    if (country < 1 || country >= CountryIdCount()) return "";
    const char* name = GeoIP_name_by_id(country);
    if (!name) return "";
    // Official names that do not fit a list column are shown the way people say them.
    static const struct {
        const char* library;
        const char* shown;
    } kShortNames[] = {
        {"Korea, Democratic People's Republic of", "North Korea"},
        {"Korea, Republic of", "South Korea"},
        {"Iran, Islamic Republic of", "Iran"},
        {"Lao People's Democratic Republic", "Laos"},
        {"Russian Federation", "Russian"},
    };
    for (const auto& entry : kShortNames) {
        if (std::strcmp(name, entry.library) == 0) return entry.shown;
    }
    return name;
}

std::string CountryCodeText(int country) {
    if (country == -1) return "--";
    if (country < 0 || country >= CountryIdCount()) return "";
    const char* code = GeoIP_code_by_id(country);
    return code ? code : "";
}

std::string CountryContinent(int id) {
    if (id < 0 || id >= CountryIdCount() || id >= 256) return "";
    return GeoIP_country_continent[id];
}

std::string CountryLibraryName(int id) {
    if (id < 0 || id >= CountryIdCount()) return "";
    const char* name = GeoIP_name_by_id(id);
    return name ? name : "";
}
