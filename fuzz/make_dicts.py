#!/usr/bin/env python3
"""Writes the libFuzzer dictionary of each text-format fuzz target, fuzz/dict/NAME.dict,
from the engine's own names: the words, operators and built-ins of Q7 (the built-ins
from docs/builtins.md, which the built-in table generates), event labels, system
variables, type names, every property table and its constants, console commands,
console variables and key names. Run it again when those change:
    fuzz/make_dicts.py
With --check it writes nothing and fails, naming them, when a kept dictionary is not
what it would write."""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
engine_dirs = ['core', 'res', 'script', 'scriptlib', 'gui', 'media', 'world']


def read(path):
    with open(os.path.join(root, path), encoding='latin-1') as f:
        return f.read()


def sources(dirs=engine_dirs):
    for d in dirs:
        for name in sorted(os.listdir(os.path.join(root, d))):
            if name.endswith('.cpp'):
                yield os.path.join(d, name)


def headers_and_sources(dirs=engine_dirs):
    for d in dirs:
        for name in sorted(os.listdir(os.path.join(root, d))):
            if name.endswith('.cpp') or name.endswith('.h'):
                yield os.path.join(d, name)


def key_names():
    """The named keys of the key X-macro groups (INPUT_KEYS_...), found by the macro's
    name wherever it is defined, in the order of their definitions."""
    names = []
    for path in headers_and_sources():
        for body in re.findall(r'#define INPUT_KEYS_\w+\(X\)((?:[^\n]*\\\n)*[^\n]*)', read(path)):
            names += re.findall(r'\bX\((\w+),\s*\d+\)', body)
    return names


def literals(text):
    return re.findall(r'"([A-Za-z_@][A-Za-z0-9_.]*)"', text)


def tables(text, kind):
    """The names in every table of that element type, e.g. ResProp or ResPropConst."""
    out = []
    for m in re.finditer(kind + r'\s+\w+\[[^\]]*\]\s*=\s*\{', text):
        end = text.find('\n};', m.end())
        out += literals(text[m.end():end])
    return out


def grep(pattern, files):
    out = []
    for path in files:
        out += re.findall(pattern, read(path))
    return out


def props(files):
    names = []
    for path in files:
        text = read(path)
        names += tables(text, 'ResProp') + tables(text, 'ResPropConst')
    return names


everything = list(sources())
q7_words = literals(read('script/compile.cpp')[read('script/compile.cpp').find('reservedWords[]'):]
                    .split('};')[0])
# The operators as scripts write them (the source column of the opcode list), then
# the tokenizer's punctuation.
q7_operators = (re.findall(r'X\(OP_\w+, \d+, (?:"[^"]*"|nullptr), "((?:[^"\\]|\\.)+)"',
                           read('script/codeblock.h')) +
                re.findall(r'\{"((?:[^"\\]|\\.)+)", TOKEN_\w+ \* 256\}', read('script/token.cpp')))
q7_operators = [o.replace('\\\\', '\\') for o in q7_operators]
builtins = re.findall(r'^\| \d+ \| `[a-z.]+ (\w+)\(', read('docs/builtins.md'), re.M)
# Labels compare without case: the event list's own spelling and the upper case
# that game scripts mostly write.
event_labels = re.findall(r'X\(\w+, "(@[a-z]+)", 0x[0-9A-Fa-f]+\)', read('script/code.h'))
labels = sorted(set(grep(r'"(@[A-Za-z]+)"', everything) + event_labels +
                     [l.upper() for l in event_labels]))
# The constants of lower floors are rows named as the constant they hold.
sysvars = (grep(r'CodeSysVarAdd\w*\("(\w+)"', everything) +
           re.findall(r'\{"([A-Z_0-9]+)", \1\}', read('script/sysvar.cpp')) + ['BLOCK_CMD', 'TIME'])


def type_names(files):
    """Type names registered by a literal or by a constant of the same file."""
    out = []
    for path in files:
        text = read(path)
        constants = dict(re.findall(r'const char (k\w+)\[\] = "(\w+)";', text))
        for name in re.findall(r'(?:ResTypeCreate\(|ResTypeFindCached\(&\w+, )("\w+"|k\w+)', text):
            out.append(name.strip('"') if name.startswith('"') else constants.get(name, ''))
    return [t for t in out if t]


types = type_names(everything)
extensions = grep(r'ResTypeExtRegister\("(\w+)"', everything)
# Each module's command table; the core's last, as it was read first.
commands = (grep(r'CommandRegister\("([^"]+)"', everything) +
            grep(r'\{"(\w+)", Cmd\w+\}', [p for p in everything if p != 'core/syscmds.cpp']) +
            re.findall(r'\{"(\w+)", Cmd\w+\}', read('core/syscmds.cpp')))
cvars = grep(r'CVarCreate(?:Int|Str|Float)\("(\w+)"', everything)
settings = (grep(r'INIGet\w+\([^,]+, "(\w+)"', everything) +
            re.findall(r'\{"(code\w+)", \d+, CODE_FLAG', read('script/code.cpp')))
keys = key_names() + ['MOUSE1', 'MOUSE2', 'MOUSE3']

q7 = (q7_words + q7_operators + builtins + [b + '(' for b in builtins] + sysvars +
      ['//', '/*', '*/', '"', '\\"', '\\n', '\\t', '\\\\', "'A'", "'''", '2147483648', '4294967295',
       '99999999999', ' -', '++ ', '-- '])
script = q7 + labels + ['{\n  @BOOT\n  {\n', '\n  }\n}\n']
propsyntax = (['{', '}', '=', ';', '"', '(', ')', ',', '//', '/*', '*/', '\n', ' = ', ';\n', '{\n', '}\n',
               '-', '0', '1', '-1', '2147483647', '-2147483648', 'TRUE', 'FALSE', 'YES', 'NO', '|'] +
              types + ['.' + e for e in extensions] + labels + props(['res/res.cpp']))
images = ['BM', '\x0a\x05\x01\x08', '\x0a\x05\x01\x01', '\x0c', '\xff\xd8\xff', '\xff\xd9']
dirlist = ['|', 'dirlist.txt', '.a', '/', '..', '*']

gui_files = [p for p in sources(['gui'])] + ['world/guiparticle.cpp', 'world/guitilemap.cpp',
                                            'media/animation.cpp', 'media/image.cpp']
dicts = {
    'compile_fuzz': q7,
    'script_fuzz': script,
    'propfile_fuzz': propsyntax + props(['fuzz/propfile_fuzz.cpp']),
    'imageprop_fuzz': propsyntax + props(['media/image.cpp']) + images,
    'anm_fuzz': propsyntax + props(['media/animation.cpp', 'media/image.cpp', 'gui/guianimation.cpp']) +
                images + dirlist + ['walk', 'walk1.pcx', 'walk2.pcx', 'walk3.bmp'],
    'font_fuzz': propsyntax + props(['media/textfont.cpp', 'media/image.cpp']) + images,
    'gui_fuzz': propsyntax + props(gui_files),
    'guifile_fuzz': propsyntax + props(gui_files) + dirlist,
    'particle_fuzz': propsyntax + props(['world/particle.cpp', 'world/guiparticle.cpp', 'gui/gui.cpp',
                                         'gui/guilayer.cpp']) +
                     ['fzanim/spark.anm', 'world/spark.pcx', 'fz/fire.ps', 'fz/spark.pcx'],
    'tilemap_fuzz': propsyntax + props(['world/tilemap.cpp', 'world/actor.cpp', 'media/animation.cpp']) +
                    ['TileSet', 'TileArray', 'ActorList', 'a.t', 'b.t', 'hero.ac'],
    'strlist_fuzz': propsyntax + props(['gui/strlist.cpp']),
    'files_fuzz': dirlist + ['\n', '\r\n', '0', '4294967295', '.pcx', '.zip', 'images/', '/tmp/'],
    'command_fuzz': commands + [c + ' ' for c in commands] + cvars + keys + settings +
                    ['+', '-', '"', '""', '//', '\n', '\r\n', ' ', '+rec', '-rec', 'fuzz.cfg'],
    'ini_fuzz': ['[', ']', '=', ' = ', ';', '#', '\n', '\r\n', '\0'] + settings + cvars,
    'strtable_fuzz': ['##CODEPAGE:', '##CODEPAGE:1252\n', '\\n', '\\', '\n', '\r\n', '\r'],
    'csv_fuzz': [',', '"', '""', '\n', '\r\n', ',,', '",', ',"', '0', '-1', 'a,b\n'],
    'str_fuzz': ['"', ' ', '\t', '/', '\\', '.', '..', './', '../', '*', '?', '~', '\n', ';', ',', '.pcx'],
    'sstr_fuzz': ['~', '\r', '\n', '\r\n', '\n\r', '\0'],
}


def entry(token):
    out = ''
    for ch in token.encode('latin-1'):
        if ch == 0x22 or ch == 0x5c:
            out += '\\' + chr(ch)
        elif 0x20 <= ch < 0x7f:
            out += chr(ch)
        else:
            out += '\\x%02X' % ch
    return '"' + out + '"'


def text_of(tokens):
    seen, lines = set(), []
    for t in tokens:
        if t and t not in seen:
            seen.add(t)
            lines.append(entry(t))
    return ('# Made by fuzz/make_dicts.py from the engine\'s names; do not edit.\n' +
            '\n'.join(lines) + '\n'), len(lines)


def main():
    if (len(builtins) < 100 or len(q7_words) < 30 or not labels or not commands or
            len(keys) < 40 or len(q7_operators) < 30 or len(types) < 20):
        sys.exit('make_dicts.py: a source the names come from has changed its form')
    check = sys.argv[1:] == ['--check']
    stale = []
    os.makedirs(os.path.join(root, 'fuzz', 'dict'), exist_ok=True)
    for name, tokens in sorted(dicts.items()):
        text, count = text_of(tokens)
        path = os.path.join(root, 'fuzz', 'dict', name + '.dict')
        if check:
            kept = read(path) if os.path.exists(path) else None
            if kept != text:
                stale.append(name)
            continue
        with open(path, 'w', encoding='latin-1') as f:
            f.write(text)
        print(f'{name}: {count} entries')
    if stale:
        sys.exit('make_dicts.py: fuzz/dict/' + '.dict, fuzz/dict/'.join(stale) +
                 '.dict differ from what it makes; run fuzz/make_dicts.py')


main()
