#!/usr/bin/env python3
"""The application library compiles the sources of one folder together (CMake unity batches).
Two files of one folder that define the same name at file scope, in an anonymous namespace or as
static, then clash, depending on which batch each file falls into. This finds such pairs in
app/ by the code layout (file-scope definitions start in the first column) and prints them."""
import collections
import os
import re
import sys

DEFINITION = re.compile(
    r'^(?:template\s*<[^>]*>\s*)?(?:\[\[[^\]]*\]\]\s*)*(?:static\s+|inline\s+|constexpr\s+|const\s+|thread_local\s+)*'
    r'(?:[\w:]+(?:<[^;{}()]*>)?[\s*&]+)+?(\w+)\s*(?:\(|=|\{|\[|;)')
TYPE = re.compile(r'^(?:class|struct|enum(?:\s+class)?|using)\s+(\w+)')
STATIC = re.compile(r'^(?:\[\[[^\]]*\]\]\s*)*static\s+(?:const\s+|constexpr\s+|inline\s+)*[\w:<>,\s*&]+?\s(\w+)\s*[(={\[]')


def file_scope_names(path):
    names = set()
    anonymous = False
    with open(path, encoding='utf-8') as source:
        for line in source:
            if re.match(r'^namespace\s*\{', line):
                anonymous = True
                continue
            if anonymous and re.match(r'^\}\s*//\s*namespace\s*$', line):
                anonymous = False
                continue
            if not anonymous:
                match = STATIC.match(line)
                if match:
                    names.add(match.group(1))
                continue
            if line[:1] in (' ', '\t', '}', '#', '/', '\n', '{'):
                continue
            match = TYPE.match(line) or DEFINITION.match(line)
            if match and match.group(1) not in ('namespace', 'operator', 'return', 'if'):
                names.add(match.group(1))
    return names


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else 'app'
    clashes = []
    for folder, _, files in sorted(os.walk(root)):
        owners = collections.defaultdict(list)
        for name in sorted(f for f in files if f.endswith('.cpp')):
            for symbol in file_scope_names(os.path.join(folder, name)):
                owners[symbol].append(name)
        for symbol, names in sorted(owners.items()):
            if len(names) > 1:
                clashes.append(f'{folder}: {symbol} in {", ".join(names)}')
    for clash in clashes:
        print(clash)
    return 1 if clashes else 0


if __name__ == '__main__':
    sys.exit(main())
