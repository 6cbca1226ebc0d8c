/*
 * Gathers the test entries of all linked test files in one map during static initialization;
 * main() then runs the one named by its first argument.
 */
#include "support/test_main.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace lapidor::test {

namespace {

std::map<std::string, TestEntry> &entries()
{
    // Built on first use, because registrations run from other files' static initializers, whose
    // order against this file is not fixed.
    static std::map<std::string, TestEntry> registered;
    return registered;
}

std::string baseName(const char *path)
{
    // "a/tst_x.cpp" loses its folder, then its last suffix, and gives "tst_x".
    std::string name(path);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool registerTestEntry(const char *sourceFile, TestEntry entry)
{
    // On a duplicate base name the first entry stays and the result is false.
    return entries().emplace(baseName(sourceFile), entry).second;
}

} // namespace lapidor::test

int main(int argc, char *argv[])
{
    const auto &entries = lapidor::test::entries();
    const auto entry = argc > 1 ? entries.find(argv[1]) : entries.end();
    if (entry == entries.end()) {
        std::fprintf(stderr, "usage: %s <test> [test options]\ntests:", argc > 0 ? argv[0] : "tests");
        for (const auto &[name, run] : entries)
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The test sees the program name and its own options, as a program of its own would.
    std::vector<char *> arguments{argv[0]};
    // A found entry implies argc is at least 2. For "tests tst_x -v" the entry gets "tests -v" and
    // a count of 2.
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return entry->second(argc - 1, arguments.data());
}
