#!/usr/bin/env python3
"""The application library compiles the sources of one module together (CMake unity batches): a
feature with its layers (features/orders/...), an area of the core (core/offline/...) or a folder
at the top, as app/CMakeLists.txt groups them. Two files of one module that define the same name
at file scope, in an anonymous namespace or as static, then clash, depending on which batch each
file falls into. This finds such pairs by the code layout (file-scope definitions start in the
first column) and prints them. With --folders, each folder is its own module (tests/support)."""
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


def module_of(root, folder, by_folder):
    rel = os.path.relpath(folder, root)
    if by_folder:
        return rel
    parts = rel.split(os.sep)
    if parts[0] in ('features', 'core') and len(parts) > 1:
        return os.path.join(parts[0], parts[1])
    return parts[0]


def main():
    args = [a for a in sys.argv[1:] if a != '--folders']
    by_folder = '--folders' in sys.argv[1:]
    root = args[0] if args else 'app'
    owners = collections.defaultdict(lambda: collections.defaultdict(list))
    for folder, _, files in sorted(os.walk(root)):
        module = module_of(root, folder, by_folder)
        for name in sorted(f for f in files if f.endswith('.cpp')):
            path = os.path.join(folder, name)
            for symbol in file_scope_names(path):
                owners[module][symbol].append(os.path.relpath(path, root))
    clashes = []
    for module, symbols in sorted(owners.items()):
        for symbol, paths in sorted(symbols.items()):
            if len(paths) > 1:
                clashes.append(f'{os.path.join(root, module)}: {symbol} in {", ".join(paths)}')
    for clash in clashes:
        print(clash)
    return 1 if clashes else 0


if __name__ == '__main__':
    sys.exit(main())
