# bash completion for korvane-cli

_korvane_cli() {
    local cur prev words cword
    _init_completion || return

    local commands="scan set info match apply reboot time password credentials doctor"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            scan | set | info | match | apply | reboot | time | password | credentials | doctor)
                command=${words[i]}
                break
                ;;
        esac
    done

    case $prev in
        --format)
            mapfile -t COMPREPLY < <(compgen -W "table json csv" -- "$cur")
            return
            ;;
        --dhcp)
            mapfile -t COMPREPLY < <(compgen -W "on off" -- "$cur")
            return
            ;;
        --protocols)
            mapfile -t COMPREPLY < <(compgen -W "dh moi onvif dh,moi dh,onvif moi,onvif dh,moi,onvif" -- "$cur")
            return
            ;;
        --wait | --ip | --mask | --gateway | --dns | --port | --user | --ntp | --restart-wait | --search-port)
            return
            ;;
    esac

    local options
    case $command in
        "")
            mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
            return
            ;;
        scan) options="--all --wait --format --protocols --help" ;;
        set) options="--dhcp --ip --mask --gateway --dns --port --user --password-stdin --force --reboot --wait --help" ;;
        info) options="--user --password-stdin --wait --help" ;;
        match) options="--all --user --password-stdin --wait --help" ;;
        apply)
            options="--yes --user --password-stdin --wait --help"
            if [[ $cur != -* ]]; then
                _filedir csv
                return
            fi
            ;;
        reboot) options="--all --user --password-stdin --restart-wait --wait --search-port --help" ;;
        time) options="--all --ntp --user --password-stdin --wait --search-port --help" ;;
        password) options="--all --user --password-stdin --wait --search-port --help" ;;
        credentials) options="--user --password-stdin --help" ;;
        doctor) options="--help" ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
}
complete -F _korvane_cli korvane-cli
