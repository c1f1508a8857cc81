#!/usr/bin/env python3
"""Writes a program's manual page and, for programs with subcommands, its bash, zsh and fish
completion, from what the program itself prints for --help and --version. The help is read in the
layout every program of this project prints: description lines, "Usage: ...", then sections
("Positionals:", "Options:", "Subcommands:", "Exit status:") of two-space indented entries whose
text stands after a run of blanks or on the lines below, and free paragraphs.

  clidoc.py PROGRAM --name NAME --out FOLDER [--completions]

writes FOLDER/NAME.1.gz and, with --completions, FOLDER/bash/NAME, FOLDER/zsh/_NAME and
FOLDER/fish/NAME.fish.
"""

import argparse
import gzip
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field

# Options and positionals whose value is a folder; every other value is a file, except free text.
FOLDER_WORDS = ("folder", "prefix")
FREE_TEXT = {"--answers"}


@dataclass
class Entry:
    term: str
    text: str = ""


@dataclass
class Section:
    title: str
    entries: list = field(default_factory=list)


@dataclass
class Help:
    description: str
    usage: str
    sections: list
    paragraphs: list

    def section(self, title):
        return next((s for s in self.sections if s.title == title), Section(title))


@dataclass
class Argument:
    names: list  # "--color" and "-h" for options, the one name of a positional
    takes_value: bool
    choices: list
    text: str

    @property
    def is_option(self):
        return self.names[0].startswith("-")

    @property
    def value_kind(self):
        """"choices", "folder", "text" or "file"; None for a flag."""
        if not self.takes_value:
            return None
        if self.choices:
            return "choices"
        if self.names[0] in FREE_TEXT:
            return "text"
        if any(word in name.lower() for name in self.names for word in FOLDER_WORDS):
            return "folder"
        return "file"


def run(program, *arguments):
    result = subprocess.run([program, *arguments], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"clidoc: {program} {' '.join(arguments)} ended with status {result.returncode}:\n{result.stderr}")
    return result.stdout


def parse_help(text):
    lines = text.splitlines()
    usage_at = next((i for i, line in enumerate(lines) if line.startswith("Usage:")), None)
    if usage_at is None:
        sys.exit("clidoc: the help has no \"Usage:\" line")
    description = " ".join(line.strip() for line in lines[:usage_at] if line.strip())
    sections, paragraphs = [], []
    current = None
    for line in lines[usage_at + 1:]:
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            if line.endswith(":"):
                current = Section(line[:-1])
                sections.append(current)
            else:
                current = None
                paragraphs.append(line.strip())
        elif current is not None and line.startswith("  ") and not line.startswith("   "):
            term, _, rest = line.strip().partition("  ")
            current.entries.append(Entry(term.strip(), rest.strip()))
        elif current is not None and current.entries:
            entry = current.entries[-1]
            entry.text = (entry.text + " " + line.strip()).strip()
        else:
            paragraphs.append(line.strip())
    return Help(description, lines[usage_at][len("Usage:"):].strip(), sections, paragraphs)


def arguments_of(help_, title):
    return arguments_of_section(help_.section(title))


def arguments_of_section(section):
    result = []
    for entry in section.entries:
        words = entry.term.split()
        kinds = [w for w in words[1:] if w != "REQUIRED"]
        choices = re.search(r"\{(.*)\}", " ".join(kinds))
        is_option = words[0].startswith("-")
        result.append(Argument(names=words[0].split(","), takes_value=bool(kinds) or not is_option,
                               choices=choices.group(1).split(",") if choices else [], text=entry.text))
    return result


@dataclass
class Program:
    name: str
    version: str
    help: Help
    subcommands: list  # (name, Help)


def read_program(path, name):
    top = parse_help(run(path, "--help"))
    subcommands = [(e.term, parse_help(run(path, e.term, "--help"))) for e in top.section("Subcommands").entries]
    return Program(name, run(path, "--version").strip(), top, subcommands)


# --- manual page ---------------------------------------------------------------------------------

def roff(text):
    text = text.replace("\\", "\\e")
    return "\\&" + text if text.startswith((".", "'")) else text


def roff_term(text):
    return roff(text).replace("-", "\\-")


def metavariable(argument):
    """What an option's value is called on the page: its choices, or the kind of value it takes."""
    if argument.choices:
        return "|".join(argument.choices)
    return {None: "", "folder": "FOLDER", "file": "FILE", "text": "TEXT"}[argument.value_kind]


def man_entries(section, out):
    arguments = arguments_of_section(section) if section.title in ARGUMENT_SECTIONS else None
    for number, entry in enumerate(section.entries):
        out.append(".TP")
        if arguments is None:
            out.append(f"\\fB{roff_term(entry.term)}\\fR")
        else:
            argument = arguments[number]
            names = ", ".join(f"\\fB{roff_term(n)}\\fR" for n in argument.names)
            value = metavariable(argument) if argument.is_option else ""
            out.append(names + (f" \\fI{roff_term(value)}\\fR" if value else ""))
        out.append(roff(entry.text))


ARGUMENT_SECTIONS = ("Positionals", "Options")
SECTION_TITLES = {"Positionals": "Arguments"}


def man_page(program):
    help_ = program.help
    summary = help_.description.rstrip(".")
    out = [f'.TH "{program.name.upper()}" "1" "" "{program.version}" "User Commands"',
           ".SH NAME", f"{roff_term(program.name)} \\- {roff(summary[:1].lower() + summary[1:])}",
           ".SH SYNOPSIS"]
    usages = [h.usage for _, h in program.subcommands] or [help_.usage]
    for usage in usages:
        command, _, rest = usage.partition(" ")
        out += [f".B {roff_term(command)}", roff(rest), ".br"]
    out += [".SH DESCRIPTION", roff(help_.description)]
    for section in help_.sections:
        if section.title == "Subcommands":
            continue
        out.append(f".SH {SECTION_TITLES.get(section.title, section.title).upper()}")
        man_entries(section, out)
    if program.subcommands:
        out.append(".SH COMMANDS")
        for name, sub in program.subcommands:
            out += [f'.SS "{roff_term(program.name)} {roff_term(name)}"', roff(sub.description)]
            for section in sub.sections:
                out += [".PP", f"{roff(SECTION_TITLES.get(section.title, section.title))}:", ".RS"]
                man_entries(section, out)
                out.append(".RE")
            for paragraph in sub.paragraphs:
                out += [".PP", roff(paragraph)]
    for paragraph in help_.paragraphs:
        out += [".PP", roff(paragraph)]
    return "\n".join(out) + "\n"


# --- completion ----------------------------------------------------------------------------------

def options_and_positionals(help_):
    return arguments_of(help_, "Options"), arguments_of(help_, "Positionals")


def bash_completion(program):
    function = "_" + re.sub(r"\W", "_", program.name)
    top_options, _ = options_and_positionals(program.help)
    top_words = [name for name, _ in program.subcommands] + [n for o in top_options for n in o.names]
    out = [f"# bash completion for {program.name}, made from its --help",
           f"{function}() {{",
           '  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}" command="" i',
           "  for ((i = 1; i < COMP_CWORD; i++)); do",
           '    case "${COMP_WORDS[i]}" in',
           f"      {'|'.join(name for name, _ in program.subcommands)}) command=\"${{COMP_WORDS[i]}}\"; break ;;",
           "    esac",
           "  done",
           '  case "$command" in',
           f"    \"\") COMPREPLY=($(compgen -W \"{' '.join(top_words)}\" -- \"$cur\")) ;;"]
    for name, sub in program.subcommands:
        options, positionals = options_and_positionals(sub)
        out.append(f"    {name})")
        valued = [option for option in options if option.value_kind is not None]
        if valued:
            out.append('      case "$prev" in')
            for option in valued:
                reply = {"choices": f"compgen -W \"{' '.join(option.choices)}\" -- \"$cur\"",
                         "folder": 'compgen -d -- "$cur"', "file": 'compgen -f -- "$cur"', "text": None}
                command = reply[option.value_kind]
                action = f"COMPREPLY=($({command}))" if command else "COMPREPLY=()"
                out.append(f"        {'|'.join(option.names)}) {action}; return ;;")
            out.append("      esac")
        words = " ".join(n for o in options for n in o.names)
        rest = 'COMPREPLY=($(compgen -f -- "$cur"))' if positionals else "COMPREPLY=()"
        out.append(f'      if [[ "$cur" == -* ]]; then COMPREPLY=($(compgen -W "{words}" -- "$cur")); '
                   f"else {rest}; fi ;;")
    out += ["  esac", "}", f"complete -o filenames -F {function} {program.name}", ""]
    return "\n".join(out)


def zsh_quote(text):
    return text.replace("'", "'\\''")


def zsh_text(text):
    # Brackets end an option's explanation, so the text shows round ones instead.
    return zsh_quote(text.replace("\\", "\\\\").replace("[", "(").replace("]", ")"))


def zsh_spec(option):
    names = option.names
    text = zsh_text(option.text)
    action = {None: "", "choices": f":value:({' '.join(option.choices)})", "folder": ":folder:_files -/",
              "file": ":file:_files", "text": ":text: "}[option.value_kind]
    repeatable = "*" if "repeatable" in option.text else ""
    if len(names) == 1:
        return f"'{repeatable}{names[0]}[{text}]{action}'"
    return f"'({' '.join(names)})'{repeatable}{{{','.join(names)}}}'[{text}]{action}'"


def zsh_completion(program):
    function = "_" + program.name
    top_options, _ = options_and_positionals(program.help)
    out = [f"#compdef {program.name}", f"# zsh completion for {program.name}, made from its --help", "",
           f"{function}() {{", "  local curcontext=\"$curcontext\" state line", "  typeset -A opt_args",
           "  _arguments -C \\"]
    out += [f"    {zsh_spec(o)} \\" for o in top_options]
    out += ["    '1: :->command' \\", "    '*:: :->arguments'", "  case $state in", "    command)",
            "      local -a commands", "      commands=("]
    out += [f"        '{zsh_quote(name)}:{zsh_text(sub.description)}'"
            for name, sub in program.subcommands]
    out += ["      )", f"      _describe -t commands '{program.name} command' commands ;;", "    arguments)",
            "      case $line[1] in"]
    for name, sub in program.subcommands:
        options, positionals = options_and_positionals(sub)
        specs = [zsh_spec(o) for o in options]
        for number, positional in enumerate(positionals, start=1):
            action = "_files -/" if positional.value_kind == "folder" else "_files"
            specs.append(f"'{number}:{zsh_text(positional.names[0])}:{action}'")
        out.append(f"        {name})")
        out.append("          _arguments \\")
        out += [f"            {spec} \\" for spec in specs[:-1]]
        out.append(f"            {specs[-1]} ;;")
    out += ["      esac ;;", "  esac", "}", "", f'{function} "$@"', ""]
    return "\n".join(out)


def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish_option(program, condition, option):
    parts = [f"complete -c {program.name} -n {fish_quote(condition)}"]
    for name in option.names:
        parts.append(f"-l {name[2:]}" if name.startswith("--") else f"-s {name[1:]}")
    kind = option.value_kind
    if kind == "choices":
        parts.append(f"-x -a {fish_quote(' '.join(option.choices))}")
    elif kind == "folder":
        parts.append("-x -a '(__fish_complete_directories)'")
    elif kind == "file":
        parts.append("-r -F")
    elif kind == "text":
        parts.append("-x")
    parts.append(f"-d {fish_quote(option.text)}")
    return " ".join(parts)


def fish_completion(program):
    names = " ".join(name for name, _ in program.subcommands)
    no_command = f"not __fish_seen_subcommand_from {names}"
    top_options, _ = options_and_positionals(program.help)
    out = [f"# fish completion for {program.name}, made from its --help", f"complete -c {program.name} -f"]
    out += [fish_option(program, no_command, o) for o in top_options]
    for name, sub in program.subcommands:
        out.append(f"complete -c {program.name} -n {fish_quote(no_command)} -a {name} -d {fish_quote(sub.description)}")
    for name, sub in program.subcommands:
        options, positionals = options_and_positionals(sub)
        condition = f"__fish_seen_subcommand_from {name}"
        out += [fish_option(program, condition, o) for o in options]
        if positionals:
            out.append(f"complete -c {program.name} -n {fish_quote(condition)} -F")
    return "\n".join(out) + "\n"


# --- writing -------------------------------------------------------------------------------------

def write(path, text, compressed=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = text.encode("utf-8")
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        if compressed:
            # No name and no time in the header: the same help gives the same bytes.
            with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=f, mtime=0) as packed:
                packed.write(data)
        else:
            f.write(data)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--name", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--completions", action="store_true")
    args = parser.parse_args()
    program = read_program(args.program, args.name)
    write(os.path.join(args.out, f"{args.name}.1.gz"), man_page(program), compressed=True)
    if args.completions:
        if not program.subcommands:
            sys.exit(f"clidoc: {args.name} lists no subcommands to complete")
        write(os.path.join(args.out, "bash", args.name), bash_completion(program))
        write(os.path.join(args.out, "zsh", "_" + args.name), zsh_completion(program))
        write(os.path.join(args.out, "fish", args.name + ".fish"), fish_completion(program))


if __name__ == "__main__":
    main()
