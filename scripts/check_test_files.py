#!/usr/bin/env python3
"""The test files of one program compile together (CMake unity batches): a folder's, or for a
folder with fewer than OWN_PROGRAM_FILES test files its area's (tests/CMakeLists.txt has the same
rule). Each file keeps its names apart in a namespace named after the file and registers its class
with LAPIDOR_TEST_*MAIN inside it, unless it has a main() of its own. A meta type declared in two
files of a program, or again after the shared test headers declare it, is a redefinition once the
files share a batch. Prints each fault."""
import collections
import os
import re
import sys

SHARED = {'lapidor::Json', 'std::optional<lapidor::Json>', 'std::optional<QString>',
          'std::exception_ptr', 'lapidor::test::FakeReply', 'Json', 'std::optional<double>',
          'std::function<void(lapidor::Json &)>', 'lapidor::OrderStatus', 'lapidor::CatalogFilters',
          'lapidor::CatalogItemsQuery', 'lapidor::DocumentType',
          'std::function<void(lapidor::ConfiguratorState &)>'}
METATYPE = re.compile(r'^Q_DECLARE_METATYPE\((.*)\)\s*$', re.M)
OWN_MAIN = re.compile(r'^int main\(', re.M)
OWN_PROGRAM_FILES = 8


def program_of(folder, counts):
    """The program a folder's test files build into, as tests/CMakeLists.txt names it."""
    parts = folder.split('/')
    if len(parts) > 1 and counts[folder] < OWN_PROGRAM_FILES:
        return parts[0] + '_tests'
    return '_'.join(parts) + '_tests'


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else 'tests'
    faults = []
    files = []
    for folder, _, names in sorted(os.walk(root)):
        for name in sorted(f for f in names if f.startswith('tst_') and f.endswith('.cpp')):
            path = os.path.join(folder, name)
            text = open(path, encoding='utf-8').read()
            if not OWN_MAIN.search(text):
                files.append((os.path.relpath(folder, root), name, path, text))
    counts = collections.Counter(folder for folder, _, _, _ in files)
    declared = collections.defaultdict(lambda: collections.defaultdict(list))
    for folder, name, path, text in files:
        stem = name[:-4]
        if not re.search(r'^namespace %s \{' % stem, text, re.M):
            faults.append(f'{path}: code not in "namespace {stem} {{"')
        if not re.search(r'^LAPIDOR_TEST_(GUILESS_|APPLESS_)?MAIN(_ENDING)?\(', text, re.M):
            faults.append(f'{path}: no LAPIDOR_TEST_MAIN (QTEST_MAIN would be a second main)')
        for arg in METATYPE.findall(text):
            arg = arg.strip()
            if arg in SHARED:
                faults.append(f'{path}: Q_DECLARE_METATYPE({arg}) is in the shared test headers')
            declared[program_of(folder, counts)][arg].append(path)
    for program, types in sorted(declared.items()):
        for arg, paths in sorted(types.items()):
            if len(paths) > 1:
                faults.append(f'{program}: Q_DECLARE_METATYPE({arg}) in {", ".join(paths)}')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
