#!/usr/bin/env python3
"""Checks the batches of the program's library (CMakeLists.txt, KQ5_UNITY_PROGRAM) for names that
would change meaning when files share one translation unit:
  - a name defined at namespace scope in a file, file-local (anonymous namespace, static, const),
    that another file of the batch defines too: a clash, or for functions of different parameters
    one overload set, where a call may silently take the other file's function;
  - a file-local name that a header declares too: a later file of the batch that includes the
    header and uses the name may find the file-local definition, and the file itself the
    header's, where an earlier file of the batch included it;
  - a using-directive or #define at namespace scope that reaches a later file of the batch which
    uses one of its names.
Usage: check_unity_names.py BUILD_DIR TARGET_DIR (the target's CMakeFiles/<target>.dir). Prints
each finding and exits 1 if there is one. The reading of C++ is lexical: it knows namespaces,
braces and declarations, which is enough for the way the program's files are written."""
import glob, os, re, sys

TOKEN = re.compile(r'R"([^(]*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*'
                   r'|/\*(?:.|\n)*?\*/|[A-Za-z_]\w*|\d[\w.\']*|::|->|\S')
IDENT = re.compile(r'[A-Za-z_]\w*$')
KEYWORDS = set('''alignas auto bool char const consteval constexpr constinit decltype double enum explicit
extern final float friend inline int long mutable namespace noexcept operator override short signed
static struct class template thread_local typename union unsigned using virtual void volatile'''.split())


_read = {}


def read(path):
    if path not in _read:
        _read[path] = read_file(path)
    return _read[path]


def read_file(path):
    """The file's tokens (without comments and preprocessor lines) and its preprocessor lines."""
    text = re.sub(r'\\\n', ' ', open(path, encoding='utf-8', errors='replace').read())
    lines = text.split('\n')
    directives = [l.strip() for l in lines if l.lstrip().startswith('#')]
    body = '\n'.join('' if l.lstrip().startswith('#') else l for l in lines)
    tokens = [t for t in (m.group(0) for m in TOKEN.finditer(body)) if not t.startswith(('//', '/*'))]
    return tokens, directives


def close_of(tokens, i):
    depth = 0
    for j in range(i, len(tokens)):
        depth += {'{': 1, '}': -1}.get(tokens[j], 0)
        if depth == 0:
            return j
    return len(tokens)


def top(decl, what):
    """The index of the first `what` outside brackets (and, before any `=`, outside template
    arguments), or -1."""
    depth, angle, assigned = 0, 0, False
    for i, t in enumerate(decl):
        if t == what and depth == 0 and angle == 0:
            return i
        if depth == 0 and angle == 0 and t == '=':
            assigned = True
        if not assigned and t == '<' and i and IDENT.match(decl[i - 1]):
            angle += 1
        elif not assigned and t == '>' and angle:
            angle -= 1
        depth += {'(': 1, '[': 1, ')': -1, ']': -1}.get(t, 0)
    return -1


def declared_before(decl, i):
    """The unqualified name declared just before decl[i], or None."""
    while i > 0 and decl[i - 1] == ']':
        i = len(decl) - 1 - decl[::-1].index('[', len(decl) - i)
    j = i - 1
    if j < 0 or not IDENT.match(decl[j]) or decl[j] in KEYWORDS or (j and decl[j - 1] in ('::', 'operator')):
        return None
    return decl[j]


def without_templates(decl):
    """The declaration without its template heads and gcc attributes."""
    skipped = {'template': ('<', '>'), '__attribute__': ('(', ')')}
    out, i = [], 0
    while i < len(decl):
        if decl[i] in skipped and decl[i + 1:i + 2] == [skipped[decl[i]][0]]:
            (opening, closing), depth, i = skipped[decl[i]], 0, i + 1
            while i < len(decl):
                depth += {opening: 1, closing: -1}.get(decl[i], 0)
                i += 1
                if depth == 0:
                    break
            continue
        out.append(decl[i])
        i += 1
    return out


def scan(path):
    """(names, directives, macros): the names defined at namespace scope as (name, file-local),
    the namespaces named by using-directives at namespace scope, the macros defined."""
    tokens, pre = read(path)
    names, using, stack, decl, i = [], set(), [], [], 0

    def add(name, local_if_const=False):
        if name:
            # a namespace-scope constant is file-local unless a header declared it extern
            local = 'anon' in stack or 'static' in decl or (
                local_if_const and ('const' in decl or 'constexpr' in decl) and 'extern' not in decl and 'const')
            names.append((name, local))

    while i < len(tokens):
        t = tokens[i]
        if t == '}':
            stack and stack.pop()
            decl, i = [], i + 1
            continue
        if t == '{' and decl.count('(') > decl.count(')'):
            decl, i = decl + ['{}'], close_of(tokens, i) + 1
            continue
        if t == '{':
            d = without_templates(decl)
            if d[:1] == ['namespace']:
                stack.append('anon' if len(d) == 1 else 'ns')
                decl, i = [], i + 1
                continue
            if d[:1] == ['extern'] and len(d) == 2:
                stack.append('extern')
                decl, i = [], i + 1
                continue
            end = close_of(tokens, i)
            kind = next((k for k in ('enum', 'struct', 'class', 'union') if k in d[:3]), None)
            paren, equals = top(d, '('), top(d, '=')
            if kind and (paren < 0 or d.index(kind) < paren) and equals < 0:
                k = d.index(kind) + 1
                while k < len(d) and d[k] in ('class', 'struct', 'final'):
                    k += 1
                if k < len(d) and IDENT.match(d[k]) and d[k + 1:k + 2] != ['::']:
                    add(d[k])
                if kind == 'enum' and d[1:2] not in (['class'], ['struct']):
                    body, depth = tokens[i + 1:end], 0
                    for n, b in enumerate(body):
                        if depth == 0 and IDENT.match(b) and (n == 0 or body[n - 1] == ','):
                            add(b, True)
                        depth += {'(': 1, '{': 1, '[': 1, ')': -1, '}': -1, ']': -1}.get(b, 0)
                decl, i = ['}'], end + 1
                continue
            if paren >= 0 and (equals < 0 or equals > paren):
                add(declared_before(d, paren))
                decl, i = [], end + 1
                continue
            decl, i = decl + ['{}'], end + 1
            continue
        if t == ';':
            d = without_templates(decl)
            decl_kind = d[0] if d else ''
            if d[:2] == ['using', 'namespace']:
                using.add(''.join(d[2:]).split('::')[-1])
            elif decl_kind == 'using' and d[2:3] == ['=']:
                add(d[1])
            elif decl_kind == 'typedef':
                add(d[-1])
            elif decl_kind == '}' and len(d) > 1 and IDENT.match(d[-1]):
                add(d[-1])
            elif d and decl_kind not in ('using', 'static_assert', 'friend', 'namespace', '}') and \
                    not (decl_kind == 'extern' and 'const' not in d) and not (decl_kind in ('struct', 'class', 'enum', 'union') and len(d) <= 3):
                paren, cut = top(d, '('), [x for x in (top(d, '='), top(d, '{}'), top(d, '[')) if x >= 0]
                if paren >= 0 and (not cut or paren < min(cut)):
                    add(declared_before(d, paren))
                elif cut:
                    add(declared_before(d, min(cut)), True)
                elif IDENT.match(d[-1]) and d[-1] not in KEYWORDS:
                    add(d[-1], True)
            decl, i = [], i + 1
            continue
        decl.append(t)
        i += 1
    macros = {m.group(1) for m in (re.match(r'#\s*define\s+(\w+)', l) for l in pre) if m}
    macros -= {m.group(1) for m in (re.match(r'#\s*undef\s+(\w+)', l) for l in pre) if m}
    return names, using, macros


def unqualified(path):
    tokens, pre = read(path)
    used = {t for p, t in zip([''] + tokens, tokens) if IDENT.match(t) and p not in ('.', '->', '::')}
    return used | {w for l in pre for w in re.findall(r'[A-Za-z_]\w*', l)}


def main(build, target):
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    headers = glob.glob(source + '/src/**/*.h', recursive=True) + glob.glob(build + '/generated/*.h')
    declared_in = {h: {name for name, _ in scan(h)[0]} for h in headers}
    declared = set().union(*declared_in.values())
    by_name = {os.path.relpath(h, source + '/src'): h for h in headers}
    by_name.update({os.path.basename(h): h for h in headers if h.startswith(build)})
    closure = {}

    def includes(path):
        """The program's headers the file reaches through its includes."""
        if path not in closure:
            closure[path] = set()
            for l in read(path)[1]:
                m = re.match(r'#\s*include\s+"([^"]+)"', l)
                h = m and by_name.get(m.group(1))
                if h:
                    closure[path] |= {h} | includes(h)
        return closure[path]
    faults = []
    for unity in sorted(glob.glob(target + '/Unity/unity_*.cxx')):
        files = re.findall(r'#include "([^"]+)"', open(unity).read())
        info = {f: scan(f) for f in files}
        used = {f: unqualified(f) for f in files}
        for n, a in enumerate(files):
            local = {name for name, is_local in info[a][0] if is_local is True or (is_local and name not in declared)}
            for b in files[n + 1:]:
                own = {name for name, _ in info[b][0]}
                theirs = {name for name, is_local in info[b][0] if is_local is True or (is_local and name not in declared)}
                for name in sorted(local & own | theirs & {name for name, _ in info[a][0]}):
                    faults.append(f'{a} and {b} both define {name}')
            earlier = set().union(*(includes(f) for f in files[:n])) - includes(a)
            for h in sorted(earlier):
                for name in sorted(local & declared_in[h]):
                    faults.append(f'{a} defines {name} for itself, which {h} declares too')
            for b in files:
                if b != a:
                    for name in sorted((local & used[b] & declared) - {name for name, _ in info[b][0]}):
                        faults.append(f'{b} uses {name} of a header, which {a} defines for itself')
            for b in files[n + 1:]:
                for macro in sorted(info[a][2] & used[b]):
                    faults.append(f'the macro {macro} of {a} reaches {b}')
                for space in sorted(info[a][1] - info[b][1]):
                    if re.search(r'\bnamespace\s+(\w+::)*' + space + r'\b', open(b).read()):
                        continue
                    reach = sorted((namespace_members(source, build, space) & used[b]) - {name for name, _ in info[b][0]})
                    if reach:
                        faults.append(f'using namespace {space} of {a} reaches {b}: {", ".join(reach)}')
    for f in faults:
        print(f.replace(source + '/', ''))
    return 1 if faults else 0


_members = {}


def namespace_members(source, build, space):
    """The names declared in the namespaces called `space` (by the program's headers)."""
    if space not in _members:
        found = set()
        for h in glob.glob(source + '/src/**/*.h', recursive=True) + glob.glob(build + '/generated/*.h'):
            tokens, _ = read(h)
            for i, t in enumerate(tokens[:-2]):
                if t == 'namespace' and tokens[i + 1] == space and tokens[i + 2] == '{':
                    end = close_of(tokens, i + 2)
                    body, depth = tokens[i + 3:end], 0
                    for x, nxt in zip(body, body[1:] + [';']):
                        if depth == 0 and IDENT.match(x) and x not in KEYWORDS and nxt in ('=', '(', '{', ';', '[', ','):
                            found.add(x)
                        depth += {'{': 1, '(': 1, '}': -1, ')': -1}.get(x, 0)
        _members[space] = found
    return _members[space]


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
