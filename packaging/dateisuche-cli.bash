# SPDX-License-Identifier: GPL-3.0-or-later
# Bash completion of dateisuche-cli: its options, the modes of --changed,
# files for the options that name a saved search, folders for the start
# folder. Built on compgen alone, so it needs no bash-completion helpers.

_dateisuche_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # Bash splits "--name=value" at the "=" into three words.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    case $prev in
    --changed)
        mapfile -t COMPREPLY < <(compgen -W 'before after on between' -- "$cur")
        return
        ;;
    --criteria | --check)
        # Saved searches, and the folders that lead to them.
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -X '!*.search' -- "$cur"; compgen -d -- "$cur")
        return
        ;;
    --save)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    --include | --exclude | --dir-include | --dir-exclude | --date1 | --date2 | --contains | -j | --threads | -C | --context)
        # A mask, a day, a text or a number: nothing to offer.
        return
        ;;
    esac

    # After "--" every word is the folder.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && break
    done
    if [[ $cur == -* ]] && ((i >= COMP_CWORD)); then
        mapfile -t COMPREPLY < <(compgen -W '--include --exclude --dir-include --dir-exclude
            --no-subfolders --folders --changed --date1 --date2 --contains --case-sensitive
            --regex -w --word --matches -C --context
            --criteria --save --check -l --paths -0 --null -q --quiet -s --no-messages
            -j --threads -V --version -h --help' -- "$cur")
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
}

complete -F _dateisuche_cli dateisuche-cli
