#!/usr/bin/env python3
"""The test files of one folder compile together (CMake unity batches of one program per folder).
Each file keeps its names apart in a namespace named after the file and registers its class with
LAPIDOR_TEST_*MAIN inside it, unless it has a main() of its own. A meta type declared in two files
of a folder, or again after the shared test headers declare it, is a redefinition once the files
share a batch. Prints each fault."""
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


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else 'tests'
    faults = []
    for folder, _, files in sorted(os.walk(root)):
        declared = collections.defaultdict(list)
        for name in sorted(f for f in files if f.startswith('tst_') and f.endswith('.cpp')):
            path = os.path.join(folder, name)
            text = open(path, encoding='utf-8').read()
            if re.search(r'^int main\(', text, re.M):
                continue
            stem = name[:-4]
            if not re.search(r'^namespace %s \{' % stem, text, re.M):
                faults.append(f'{path}: code not in "namespace {stem} {{"')
            if not re.search(r'^LAPIDOR_TEST_(GUILESS_|APPLESS_)?MAIN\(', text, re.M):
                faults.append(f'{path}: no LAPIDOR_TEST_MAIN (QTEST_MAIN would be a second main)')
            for arg in METATYPE.findall(text):
                arg = arg.strip()
                if arg in SHARED:
                    faults.append(f'{path}: Q_DECLARE_METATYPE({arg}) is in the shared test headers')
                declared[arg].append(name)
        for arg, names in sorted(declared.items()):
            if len(names) > 1:
                faults.append(f'{folder}: Q_DECLARE_METATYPE({arg}) in {", ".join(names)}')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
