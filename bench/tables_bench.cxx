// Lookups by name in a string table (strtbl_find) and a keyed table
// (table_find_entry), against a std::unordered_map lookup of the same names,
// at 1k, 10k and 100k entries. Each run looks up the same 10,000 names, all present.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "appframe/tables.h"

#include "bench_timing.hxx"

namespace {

constexpr int kLookups = 10000;
constexpr double kMinSeconds = 0.2;

struct NamedEntry {
    char name[32];
    DWORD value;
};

// Identifier-like names of 8 to 24 characters; the index makes each one unique.
std::vector<std::string> make_names(int n) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
    std::mt19937 random(12345);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        std::string name;
        const int length = 8 + static_cast<int>(random() % 11);
        for (int c = 0; c < length; ++c) name += alphabet[random() % (sizeof alphabet - 1)];
        names.push_back(name + "_" + std::to_string(i));
    }
    return names;
}

double seconds_now() { return bench::now_ns() * 1e-9; }

// ns per lookup; every lookup must succeed, or the figure means nothing.
template <typename Lookup>
double ns_per_lookup(const std::vector<std::string>& keys, Lookup lookup) {
    long long rounds = 0, found = 0;
    const double start = seconds_now();
    double elapsed = 0;
    do {
        for (const std::string& key : keys) found += lookup(key) ? 1 : 0;
        ++rounds;
        elapsed = seconds_now() - start;
    } while (elapsed < kMinSeconds);
    if (found != rounds * static_cast<long long>(keys.size())) {
        std::printf("lookup failed: %lld of %lld found\n", found, rounds * static_cast<long long>(keys.size()));
        ExitProcess(1);
    }
    return elapsed * 1e9 / (static_cast<double>(rounds) * static_cast<double>(keys.size()));
}

void run(int entries) {
    const std::vector<std::string> names = make_names(entries);
    std::vector<std::string> keys;
    for (int i = 0; i < kLookups; ++i) keys.push_back(names[static_cast<size_t>(i) * entries / kLookups]);

    std::unordered_map<std::string, DWORD> map;
    for (int i = 0; i < entries; ++i) map[names[i]] = i;

    _StringTable* default_buckets = nullptr;
    _StringTable* sized_buckets = nullptr;
    strtbl_create(0, 0, 0, &default_buckets);
    strtbl_create(entries, 0, 0, &sized_buckets);
    TABLE table = {};
    table.grow_step = 1024;
    table.entry_length = sizeof(NamedEntry);
    for (int i = 0; i < entries; ++i) {
        strtbl_add(default_buckets, names[i].c_str());
        strtbl_add(sized_buckets, names[i].c_str());
        auto* entry = static_cast<NamedEntry*>(table_create_entry(&table));
        std::strncpy(entry->name, names[i].c_str(), sizeof entry->name - 1);
        entry->value = i;
    }
    // Keys padded like the entries' name fields, so that whole fields compare.
    std::vector<NamedEntry> padded(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) std::strncpy(padded[i].name, keys[i].c_str(), sizeof padded[i].name - 1);

    const double base = ns_per_lookup(keys, [&](const std::string& k) { return map.find(k) != map.end(); });
    const double strtbl71 = ns_per_lookup(keys, [&](const std::string& k) {
        return strtbl_find(default_buckets, k.c_str()) != nullptr;
    });
    const double strtbl_sized = ns_per_lookup(keys, [&](const std::string& k) {
        return strtbl_find(sized_buckets, k.c_str()) != nullptr;
    });
    size_t next = 0;
    const double keyed = ns_per_lookup(keys, [&](const std::string&) {
        const NamedEntry& key = padded[next++ % padded.size()];
        return table_find_entry(&table, 0, key.name, sizeof key.name, FALSE) != nullptr;
    });

    std::printf("%7d entries: unordered_map %8.1f ns | strtbl_find (71 buckets) %10.1f ns = %8.1fx | "
                "strtbl_find (%d buckets) %9.1f ns = %7.1fx | table_find_entry %11.1f ns = %9.1fx\n",
                entries, base, strtbl71, strtbl71 / base, entries, strtbl_sized, strtbl_sized / base, keyed,
                keyed / base);
    std::fflush(stdout);
    strtbl_destroy(&default_buckets);
    strtbl_destroy(&sized_buckets);
    table_deinit(&table);
}

}  // namespace

int main() {
    std::printf("name lookups, %d names per pass, ratio against std::unordered_map<std::string> in the same run\n",
                kLookups);
    for (int entries : {1000, 10000, 100000}) run(entries);
    return 0;
}
