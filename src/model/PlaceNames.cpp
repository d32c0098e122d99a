#include "model/PlaceNames.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace place_names {
namespace {

using Pair = std::pair<std::string, std::string>;

struct Table {
    std::mutex lock;
    std::deque<Pair> pairs{Pair{}};  // a deque never moves its pairs, so their texts stay where they are
    std::map<Pair, uint32_t, std::less<>> numbers;
};

// Never destroyed: a record freed at the very end may still ask for its texts.
Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

const Pair& PairOf(uint32_t place) {
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    return place < table.pairs.size() ? table.pairs[place] : table.pairs[0];
}

}  // namespace

uint32_t Intern(std::string_view region, std::string_view city) {
    if (region.empty() && city.empty()) return 0;
    Table& table = TheTable();
    Pair key{std::string(region), std::string(city)};
    std::lock_guard guard(table.lock);
    if (auto found = table.numbers.find(key); found != table.numbers.end()) return found->second;
    const auto number = static_cast<uint32_t>(table.pairs.size());
    table.pairs.push_back(key);
    table.numbers.emplace(std::move(key), number);
    return number;
}

std::string_view Region(uint32_t place) { return place == 0 ? std::string_view() : PairOf(place).first; }
std::string_view City(uint32_t place) { return place == 0 ? std::string_view() : PairOf(place).second; }

}  // namespace place_names
