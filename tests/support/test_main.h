#pragma once

// The test files of one folder build into one program, which runs the test class of the file
// named by its first argument ("tst_x"): one process per class, as with a program per file.
// The macros stand for QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN and are used in
// the file's own namespace.

#include <QtTest/QtTest>

namespace lapidor::test {

using TestEntry = int (*)(int argc, char **argv);

// Registers the entry of the test file `sourceFile` (its path; the name is its base name).
bool registerTestEntry(const char *sourceFile, TestEntry entry);

} // namespace lapidor::test

// ending(status) is handed qExec's result while the application still exists, and returns
// the program's.
#define LAPIDOR_TEST_ENTRY_ENDING_(TestObject, ending, ...)                                        \
    namespace {                                                                                    \
    int runTestEntry(int argc, char *argv[])                                                       \
    {                                                                                              \
        QTest::Internal::callInitMain<TestObject>();                                               \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return ending(QTest::qExec(&tc, argc, argv));                                              \
    }                                                                                              \
    [[maybe_unused]] const bool testEntryRegistered =                                              \
        lapidor::test::registerTestEntry(__FILE__, &runTestEntry);                                 \
    }

#define LAPIDOR_TEST_ENTRY_(TestObject, ...)                                                       \
    namespace {                                                                                    \
    int runTestEntry(int argc, char *argv[])                                                       \
    {                                                                                              \
        QTest::Internal::callInitMain<TestObject>();                                               \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    [[maybe_unused]] const bool testEntryRegistered =                                              \
        lapidor::test::registerTestEntry(__FILE__, &runTestEntry);                                 \
    }

#define LAPIDOR_TEST_MAIN(TestObject) LAPIDOR_TEST_ENTRY_(TestObject, QTEST_MAIN_SETUP())
// LAPIDOR_TEST_MAIN whose end goes through ending(status).
#define LAPIDOR_TEST_MAIN_ENDING(TestObject, ending)                                               \
    LAPIDOR_TEST_ENTRY_ENDING_(TestObject, ending, QTEST_MAIN_SETUP())
#define LAPIDOR_TEST_GUILESS_MAIN(TestObject)                                                      \
    LAPIDOR_TEST_ENTRY_(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define LAPIDOR_TEST_APPLESS_MAIN(TestObject) LAPIDOR_TEST_ENTRY_(TestObject)
