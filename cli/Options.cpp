// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Options.h"

#include "platform/Regional.h"
#include "saved/ValueText.h"

#include <QFile>
#include <charconv>
#include <string_view>

namespace cli {
namespace {

// Turns the command line into a checked set of search criteria, and criteria back into the form a
// saved search holds. ParseArguments looks each option up in one table and records only what was
// given, mostly as optionals, so that "not given" stays distinct from an empty or zero value.
// ResolveCriteria relies on that distinction: it starts from defaults, lays a saved search over
// them and then the given options, and checks the result as a whole. UnreadableSavedDay and
// SavedCriteria apply the same precedence to the days and the saved form. Failures come back as an
// empty optional with a German message in the caller's error string.
enum class TOpt {
    Include,
    Exclude,
    DirInclude,
    DirExclude,
    NoSubfolders,
    Folders,
    Changed,
    Date1,
    Date2,
    Contains,
    CaseSensitive,
    Regex,
    Word,
    Matches,
    Context,
    Criteria,
    Save,
    Check,
    Quiet,
    Null,
    Paths,
    NoMessages,
    Threads,
    Help,
    Version,
};

// Ties one spelling of an option to its meaning. TakesValue decides whether ParseArguments refuses
// an attached value or requires one, so the cases that read the value may dereference it
// unchecked.
struct TOptionName {
    std::string_view Name;
    TOpt Id;
    bool TakesValue;
};

// Short and long spellings are separate rows with the same Id. A new option needs a row here, a
// case in the switch of ParseArguments and its lines in HelpText, and if it shapes a search it
// also belongs in AnySearchOption, or --check would accept it silently.
constexpr TOptionName Options[] = {
    {"--include", TOpt::Include, true},
    {"--exclude", TOpt::Exclude, true},
    {"--dir-include", TOpt::DirInclude, true},
    {"--dir-exclude", TOpt::DirExclude, true},
    {"--no-subfolders", TOpt::NoSubfolders, false},
    {"--folders", TOpt::Folders, false},
    {"--changed", TOpt::Changed, true},
    {"--date1", TOpt::Date1, true},
    {"--date2", TOpt::Date2, true},
    {"--contains", TOpt::Contains, true},
    {"--case-sensitive", TOpt::CaseSensitive, false},
    {"--regex", TOpt::Regex, false},
    {"-w", TOpt::Word, false},
    {"--word", TOpt::Word, false},
    {"--matches", TOpt::Matches, false},
    {"-C", TOpt::Context, true},
    {"--context", TOpt::Context, true},
    {"--criteria", TOpt::Criteria, true},
    {"--save", TOpt::Save, true},
    {"--check", TOpt::Check, true},
    {"-q", TOpt::Quiet, false},
    {"--quiet", TOpt::Quiet, false},
    {"-0", TOpt::Null, false},
    {"--null", TOpt::Null, false},
    {"-l", TOpt::Paths, false},
    {"--paths", TOpt::Paths, false},
    {"-s", TOpt::NoMessages, false},
    {"--no-messages", TOpt::NoMessages, false},
    {"-j", TOpt::Threads, true},
    {"--threads", TOpt::Threads, true},
    {"-h", TOpt::Help, false},
    {"--help", TOpt::Help, false},
    {"-V", TOpt::Version, false},
    {"--version", TOpt::Version, false},
};

struct TDateModeName {
    std::string_view Name;
    int Mode;
};

// The words --changed accepts, matched exactly and with regard to case. There is no word for "no
// date filter": leaving the option out means that.
constexpr TDateModeName DateModes[] = {
    {"before", search::dmBefore},
    {"after", search::dmAfter},
    {"on", search::dmOn},
    {"between", search::dmBetween},
};

// Decodes argument bytes by the locale, for use in messages. The explicit length lets it take a
// view into the middle of an argument, such as the name in front of "=", which no NUL byte ends.
QString Text(std::string_view bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

/// A whole number from Least to Most, written in decimal digits alone.
std::optional<int> Count(std::string_view value, int Least, int Most) {
    int n = 0;
    const char* end = value.data() + value.size();
    const auto [at, ec] = std::from_chars(value.data(), end, n);
    // from_chars stops at the first character that does not fit, so the end has to be compared
    // too: "4x" yields 4 with one character left over and is refused. Leading blanks, a "+" and
    // numbers too large for an int fail through ec.
    if (value.empty() || ec != std::errc() || at != end || n < Least || n > Most)
        return std::nullopt;
    return n;
}

/// The regional short date format as a German reader spells it (TT.MM.JJJJ).
QString ShownDateFormat() {
    // Only the day and year letters differ in German; the M of the month is the same. "dd.MM.yyyy"
    // becomes "TT.MM.JJJJ".
    QString format = platform::ShortDateFormat();
    format.replace(QLatin1Char('d'), QLatin1Char('T'));
    format.replace(QLatin1Char('y'), QLatin1Char('J'));
    return format;
}

} // namespace

// Tells ParseArguments whether anything was given that --check cannot be combined with. Quiet,
// Null, NoMessages and Threads are left out on purpose of the rule: they do not describe a search
// and may accompany --check.
bool TCliOptions::AnySearchOption() const {
    for (const auto& list : Masks) {
        if (list)
            return true;
    }
    // Optionals count as soon as they hold a value, whatever it is: --context 0 or an empty
    // --contains is a given search option as well.
    return Folder || NoSubfolders || Folders || DateMode || Date1 || Date2 || Text ||
           CaseSensitive || Regex || Word || Matches || Context || CriteriaFile || SaveFile ||
           Paths;
}

// Reads the arguments from left to right; args starts with the first real argument, not the
// program's name. A repeated option replaces its earlier value, except for masks, which collect.
// The first error ends the parsing. Combinations of options are judged only after the loop, so
// their order does not matter.
std::optional<TCliOptions> ParseArguments(const std::vector<std::string>& args, QString& error) {
    TCliOptions o;
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The first "--" ends the options and is dropped itself. A second one is an operand, which
        // allows folders whose names begin with a dash.
        if (!operandsOnly && arg == "--") {
            operandsOnly = true;
            continue;
        }
        // A lone "-" and an empty argument are too short to be options and count as the start
        // folder. An empty folder passes here and is refused in ResolveCriteria.
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            if (o.Folder) {
                error = QStringLiteral("Mehr als ein Startordner angegeben: ") + Text(arg);
                return std::nullopt;
            }
            o.Folder = arg;
            continue;
        }

        // "--name=value" and "--name value" are the same.
        std::string_view name = arg;
        std::optional<std::string> value;
        // Only long names are split, and only at the first "=": "--contains=a=b" gives the value
        // "a=b". "--include=" gives an empty value, which is not the same as none. "-C=2" stays
        // whole here and later fails as the number "=2".
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != name.npos) {
            value = std::string(name.substr(eq + 1));
            name = name.substr(0, eq);
        }
        // "-j4" is "-j 4", "-C2" is "-C 2".
        if (name.size() > 2 && (name.starts_with("-j") || name.starts_with("-C")) && !value) {
            value = std::string(name.substr(2));
            name = name.substr(0, 2);
        }
        const TOptionName* option = nullptr;
        for (const TOptionName& candidate : Options) {
            if (candidate.Name == name)
                option = &candidate;
        }
        if (!option) {
            error = QStringLiteral("Unbekannte Option: ") + Text(name) +
                    QStringLiteral(" (Hilfe mit --help)");
            return std::nullopt;
        }
        // Catches "--quiet=1" and also "--quiet=", since an empty attached value is still a value.
        if (!option->TakesValue && value) {
            error = QStringLiteral("Die Option ") + Text(name) +
                    QStringLiteral(" erwartet keinen Wert");
            return std::nullopt;
        }
        // The next argument is taken as it stands, even when it looks like an option: "--exclude
        // --quiet" excludes the mask "--quiet". Advancing i keeps the loop from reading the value
        // a second time.
        if (option->TakesValue && !value) {
            if (i + 1 >= args.size()) {
                error =
                    QStringLiteral("Der Option ") + Text(name) + QStringLiteral(" fehlt ihr Wert");
                return std::nullopt;
            }
            value = args[++i];
        }

        // The first mask creates the list, so a list that exists means the option was used. Blank
        // masks are kept at this stage because they too must replace the list of a saved search.
        auto addMask = [&](saved::TMaskList list) {
            auto& masks = o.Masks[list];
            if (!masks)
                masks.emplace();
            masks->push_back(*value);
        };
        // Stores the day in target and returns whether it could be read. On failure target is
        // empty and error names the option as the user spelled it, so the caller only has to
        // return.
        auto date = [&](std::optional<QDate>& target) {
            target = saved::ParseDay(*value);
            if (!target)
                error = QStringLiteral("Ungültiges Datum für ") + Text(name) +
                        QStringLiteral(": ") + Text(*value) +
                        QStringLiteral(" (erwartet JJJJ-MM-TT oder ") + ShownDateFormat() +
                        QStringLiteral(")");
            return target.has_value();
        };
        // A whole number from least to most, or a message that says so.
        auto count = [&](int least, int most) {
            const std::optional<int> n = Count(*value, least, most);
            if (!n)
                error = QStringLiteral("Ungültige Anzahl für ") + Text(name) +
                        QStringLiteral(": ") + Text(*value) + QStringLiteral(" (") +
                        QString::number(least) + QStringLiteral(" bis ") + QString::number(most) +
                        QStringLiteral(")");
            return n;
        };
        switch (option->Id) {
        case TOpt::Include:
            addMask(saved::FilesIncluded);
            break;
        case TOpt::Exclude:
            addMask(saved::FilesExcluded);
            break;
        case TOpt::DirInclude:
            addMask(saved::FoldersIncluded);
            break;
        case TOpt::DirExclude:
            addMask(saved::FoldersExcluded);
            break;
        case TOpt::NoSubfolders:
            o.NoSubfolders = true;
            break;
        case TOpt::Folders:
            o.Folders = true;
            break;
        // The reset makes the test below judge this value alone: in "--changed after --changed
        // foo" the first mode would otherwise hide that the second is unknown.
        case TOpt::Changed: {
            o.DateMode.reset();
            for (const TDateModeName& mode : DateModes) {
                if (mode.Name == *value)
                    o.DateMode = mode.Mode;
            }
            if (!o.DateMode) {
                error = QStringLiteral("Unbekannte Zeitangabe für --changed: ") + Text(*value) +
                        QStringLiteral(" (before, after, on oder between)");
                return std::nullopt;
            }
            break;
        }
        case TOpt::Date1:
            if (!date(o.Date1))
                return std::nullopt;
            break;
        case TOpt::Date2:
            if (!date(o.Date2))
                return std::nullopt;
            break;
        // Criteria text is read as UTF-8 whatever the locale, unlike the text of messages. It is
        // not trimmed, because blanks around a word are part of what is searched for.
        case TOpt::Contains:
            o.Text = QString::fromUtf8(value->data(), static_cast<qsizetype>(value->size()));
            break;
        case TOpt::CaseSensitive:
            o.CaseSensitive = true;
            break;
        case TOpt::Regex:
            o.Regex = true;
            break;
        case TOpt::Word:
            o.Word = true;
            break;
        case TOpt::Matches:
            o.Matches = true;
            break;
        case TOpt::Context:
            // The condition tests whether the optional holds a value, not whether the number is
            // nonzero, so "-C 0" is accepted.
            if (!(o.Context = count(0, MaxContext)))
                return std::nullopt;
            break;
        case TOpt::Criteria:
            o.CriteriaFile = *value;
            break;
        case TOpt::Save:
            o.SaveFile = *value;
            break;
        case TOpt::Check:
            o.CheckFile = *value;
            break;
        case TOpt::Quiet:
            o.Quiet = true;
            break;
        case TOpt::Null:
            o.Null = true;
            break;
        case TOpt::Paths:
            o.Paths = true;
            break;
        case TOpt::NoMessages:
            o.NoMessages = true;
            break;
        case TOpt::Threads:
            if (!(o.Threads = count(1, MaxThreads)))
                return std::nullopt;
            break;
        // Returns at once, so later arguments and the checks on combinations are skipped. An error
        // further left still wins: "--foo --help" reports the unknown option, "--help --foo" gives
        // the help.
        case TOpt::Help:
            o.Help = true;
            return o;
        case TOpt::Version:
            o.Version = true;
            return o;
        }
    }
    if (o.CheckFile && o.AnySearchOption()) {
        error = QStringLiteral("--check prüft eine gespeicherte Suche und lässt sich nicht mit "
                               "Startordner, Suchkriterien, --criteria, --save oder --paths "
                               "verbinden");
        return std::nullopt;
    }
    if (o.Matches && o.Paths) {
        error = QStringLiteral("--matches und --paths lassen sich nicht verbinden");
        return std::nullopt;
    }
    // Holds for --context 0 too, since the optional is set then.
    if (o.Context && !o.Matches) {
        error = QStringLiteral("--context gilt nur zusammen mit --matches");
        return std::nullopt;
    }
    return o;
}

// Put together at each call because the date format in the middle comes from the regional
// settings. The ranges for --context and --threads are written out as text, while ParseArguments
// takes them from MaxContext and MaxThreads: change both together.
QString HelpText() {
    return QStringLiteral(
               "Aufruf: dateisuche-cli [OPTION...] [ORDNER]\n"
               "        dateisuche-cli --check DATEI\n"
               "\n"
               "Sucht unterhalb von ORDNER nach Dateien, mit denselben Kriterien wie das Fenster\n"
               "von dateisuche, und schreibt jeden Treffer in der Reihenfolge der Suche als Zeile\n"
               "Pfad|Größe|Datum auf die Standardausgabe (mit --paths nur den Pfad). Größe\n"
               "und Datum enthalten nie \"|\": die letzten beiden \"|\" einer Zeile trennen die\n"
               "Felder. Ordner und Dateien, die nicht gelesen werden können, nennt je eine\n"
               "Zeile auf der Standardfehlerausgabe.\n"
               "\n"
               "Kriterien:\n"
               "  --include MASKE      eine Zeile der Dateimasken zum Einschließen; mehrfach\n"
               "                       möglich, eine leere MASKE ist eine leere Zeile\n"
               "  --exclude MASKE      eine Zeile der Dateimasken zum Ausschließen\n"
               "  --dir-include MASKE  eine Zeile der Ordnermasken zum Einschließen (*/src)\n"
               "  --dir-exclude MASKE  eine Zeile der Ordnermasken zum Ausschließen\n"
               "  --no-subfolders      Unterordner nicht durchsuchen\n"
               "  --folders            passende Ordner ebenfalls auflisten\n"
               "  --changed MODUS      geändert before (vor), after (nach), on (am) oder\n"
               "                       between (zwischen) den Tagen von --date1 und --date2;\n"
               "                       die Tage selbst zählen mit\n"
               "  --date1 DATUM        erster Tag\n"
               "  --date2 DATUM        zweiter Tag, für between\n"
               "  --contains TEXT      nur Dateien, die TEXT enthalten (genau so, samt\n"
               "                       Leerzeichen; nur Leerzeichen heißt: keine Inhaltsprüfung)\n"
               "  --case-sensitive     Groß- und Kleinschreibung beachten\n"
               "  --regex              TEXT ist ein regulärer Ausdruck (Perl-Syntax, PCRE2),\n"
               "                       der innerhalb einer Zeile passen muss\n"
               "  -w, --word           nur Treffer als ganzes Wort: davor und danach steht\n"
               "                       kein Buchstabe, keine Ziffer und kein _\n"
               "  --criteria DATEI     die Kriterien einer gespeicherten Suche (.search)\n"
               "                       übernehmen; weitere Optionen und ORDNER ersetzen, was\n"
               "                       sie benennen\n"
               "\n"
               "Weitere Optionen:\n"
               "  --save DATEI         die Suche mit allen Treffern zusätzlich als .search\n"
               "                       speichern, wie es das Fenster tut\n"
               "  --check DATEI        eine gespeicherte Suche öffnen und jeden Eintrag prüfen;\n"
               "                       je Eintrag: Zustand (1 lesbare Datei, 2 Ordner,\n"
               "                       -1 nicht verfügbar), Tabulator, gespeicherte Zeile\n"
               "  -l, --paths          nur die Pfade der Treffer ausgeben, wie find oder rg -l\n"
               "  --matches            statt der Treffer jede passende Zeile ausgeben, als\n"
               "                       PFAD:ZEILENNUMMER:ZEILE wie grep -Hn (mit -0 endet\n"
               "                       der Pfad mit einem NUL-Byte statt mit \":\")\n"
               "  -C, --context N      mit --matches zu jeder passenden Zeile N Zeilen davor\n"
               "                       und danach, als PFAD-ZEILENNUMMER-ZEILE, und \"--\"\n"
               "                       zwischen getrennten Gruppen, wie grep -C (0 bis 1000)\n"
               "  -0, --null           jede Zeile, auch die von --check, mit einem NUL-Byte\n"
               "                       statt eines Zeilenendes abschließen (für xargs -0);\n"
               "                       so bleiben Pfade mit Zeilenumbruch eindeutig\n"
               "  -q, --quiet          keine Fortschrittsanzeige auf der Standardfehlerausgabe\n"
               "  -s, --no-messages    keine Meldung über Ordner und Dateien, die nicht gelesen\n"
               "                       werden können\n"
               "  -j, --threads N      bei einer Inhaltssuche prüfen N Threads die Dateien\n"
               "                       (1 bis 256; ohne die Option so viele, wie der Prozess\n"
               "                       Prozessoren nutzen darf, und bis zu viermal so viele,\n"
               "                       solange die Dateien von der Platte kommen; -j1 prüft\n"
               "                       eine nach der anderen); die Ausgabe bleibt dieselbe\n"
               "  -V, --version        die Versionsnummer und den Dateizugriff zeigen\n"
               "  -h, --help           diese Hilfe\n"
               "\n"
               "DATUM: JJJJ-MM-TT oder im regionalen kurzen Datumsformat (") +
           ShownDateFormat() +
           QStringLiteral(
               ").\n"
               "\n"
               "Rückgabewert:\n"
               "  0    die Suche oder Prüfung ist gelaufen, mit oder ohne Treffer\n"
               "  1    die Suche ist gelaufen, aber ein Ordner oder eine Datei war nicht lesbar\n"
               "       oder wegen eines zu aufwendigen Musters nicht geprüft\n"
               "  2    falscher Aufruf, ungültiges Muster, Startordner fehlt oder ist kein\n"
               "       Ordner, Datei für --criteria oder --check nicht lesbar, ungültiges Datum "
               "darin,\n"
               "       Speichern nicht möglich, Ausgabe nicht schreibbar (mit Grund)\n"
               "\n"
               "Strg+C, SIGTERM (etwa von timeout) und SIGHUP beenden die Suche beim nächsten\n"
               "Eintrag: die Treffer bis dahin stehen ganz in der Ausgabe und mit --save in der\n"
               "Datei, dann endet das Programm durch das Signal selbst (die Shell meldet\n"
               "128 + Nummer, 130 nach Strg+C). Ein zweites Strg+C beendet es sofort. Ist die\n"
               "Pipe der Ausgabe geschlossen, endet es durch SIGPIPE, wie jeder Filter.\n");
}

// file is the saved search of --criteria, or null without one. Every check stands after the
// merging, so that a saved text combined with an option from the command line is judged as the
// search that would really run.
std::optional<TCliCriteria> ResolveCriteria(const TCliOptions& o, const saved::TReadCriteria* file,
                                            QString& error) {
    TCliCriteria c;
    search::TSearchCriteria& s = c.Criteria;
    const QDate today = QDate::currentDate();
    // Both days start as today, so a day that was not given is still a valid date.
    s.Date1 = today;
    s.Date2 = today;
    if (file) {
        // A mode the window cannot select keeps the one it had: none.
        saved::TCriteria before;
        before.DateMode = search::dmIgnore;
        const saved::TCriteria r = file->Resolve(before, today);
        // The folder is kept twice: as text, which SavedCriteria writes, and as bytes in the file
        // system's encoding.
        c.StartFolderText = r.Folder;
        c.StartFolder = QFile::encodeName(r.Folder).toStdString();
        c.SubDirectories = r.SubFolders;
        s.DateMode = r.DateMode;
        s.Date1 = r.Date1;
        s.Date2 = r.Date2;
        s.Text = r.Text;
        s.CaseSensitive = r.CaseSensitive;
        s.Regex = r.Regex;
        s.WholeWord = r.WholeWord;
        s.ShowFolders = r.ShowFolders;
        for (std::size_t m = 0; m < c.Masks.size(); ++m) {
            // Masks are held as UTF-8 bytes; SavedCriteria decodes them the same way.
            for (const QString& line : r.Masks[m])
                c.Masks[m].push_back(line.toStdString());
        }
    }

    // Here the argument's bytes are the original and the text is derived from them, so a name that
    // cannot be decoded keeps its exact bytes in StartFolder.
    if (o.Folder) {
        c.StartFolder = *o.Folder;
        c.StartFolderText = QFile::decodeName(QByteArray::fromStdString(*o.Folder));
    }
    for (std::size_t m = 0; m < c.Masks.size(); ++m) {
        if (!o.Masks[m])
            continue;
        // A blank mask means nothing, as in the window: --include '' does
        // not make every name pass, nor --exclude '' every name fail.
        c.Masks[m].clear();
        for (const std::string& line : *o.Masks[m]) {
            if (!saved::IsBlank(line))
                c.Masks[m].push_back(line);
        }
    }
    // The switches work in one direction only: they can turn a setting on (or subfolders off), but
    // no option takes back what a saved search has set.
    if (o.NoSubfolders)
        c.SubDirectories = false;
    if (o.Folders)
        s.ShowFolders = true;
    if (o.DateMode)
        s.DateMode = *o.DateMode;
    if (o.Date1)
        s.Date1 = *o.Date1;
    if (o.Date2)
        s.Date2 = *o.Date2;
    if (o.Text)
        s.Text = *o.Text;
    if (o.CaseSensitive)
        s.CaseSensitive = true;
    if (o.Regex)
        s.Regex = true;
    if (o.Word)
        s.WholeWord = true;

    // A saved search always brings its days; on the command line a mode
    // needs the days it compares with.
    if (!file && o.DateMode) {
        // Indexed by the mode's number, so the order must follow the search::dm constants.
        // ParseArguments stores only modes from DateModes, which keeps the index within the array.
        const char* const names[] = {"", "before", "after", "on", "between"};
        const QString mode = QString::fromLatin1(names[*o.DateMode]);
        if (!o.Date1) {
            error = QStringLiteral("--changed ") + mode + QStringLiteral(" braucht --date1");
            return std::nullopt;
        }
        // Only between needs a second day; for the other modes a missing --date2 is no error.
        if (*o.DateMode == search::dmBetween && !o.Date2) {
            error = QStringLiteral("--changed between braucht --date2");
            return std::nullopt;
        }
    }
    // Reached with no folder at all, with an empty operand and with a saved search whose folder is
    // empty.
    if (c.StartFolder.empty()) {
        error = QStringLiteral("Kein Startordner angegeben");
        return std::nullopt;
    }
    if (o.Matches && !search::TextFilterActive(s.Text)) {
        error = QStringLiteral("--matches braucht einen Text (--contains)");
        return std::nullopt;
    }
    // Lines end at LF, so no line holds a line break.
    if (o.Matches && !s.Regex &&
        (s.Text.contains(QLatin1Char('\n')) || s.Text.contains(QLatin1Char('\r')))) {
        error = QStringLiteral("--matches sucht zeilenweise: der Text darf keinen Zeilenumbruch "
                               "enthalten");
        return std::nullopt;
    }
    const search::TTextOptions options = search::TextOptionsOf(s);
    // A bad pattern is an error only while the text filter is active; a text that switches the
    // content check off is never searched for and cannot fail the call.
    if (const auto bad = search::CheckPattern(s.Text, options);
        bad && search::TextFilterActive(s.Text)) {
        error = bad->Message();
        return std::nullopt;
    }
    return c;
}

// Works on a copy in which --date1 and --date2 have replaced the saved days, so an unreadable day
// in the file does not count once the command line supplies that day. dateMode should be the mode
// in force after merging, as --changed may differ from the file's.
QString UnreadableSavedDay(const TCliOptions& options, const saved::TReadCriteria& file,
                           int dateMode) {
    saved::TReadCriteria given = file;
    if (options.Date1)
        given.Zeit1 = *options.Date1;
    if (options.Date2)
        given.Zeit2 = *options.Date2;
    return given.UnreadableDay(dateMode);
}

// Takes the merged criteria, not the options, so a search started from --criteria is saved with
// the command line's changes in it. A field added to the criteria has to be copied here and in the
// file branch of ResolveCriteria, or it is lost between saving and loading.
saved::TCriteria SavedCriteria(const TCliCriteria& c) {
    saved::TCriteria s;
    s.Folder = c.StartFolderText;
    s.SubFolders = c.SubDirectories;
    s.ShowFolders = c.Criteria.ShowFolders;
    s.DateMode = c.Criteria.DateMode;
    s.Date1 = c.Criteria.Date1;
    s.Date2 = c.Criteria.Date2;
    s.Text = c.Criteria.Text;
    s.CaseSensitive = c.Criteria.CaseSensitive;
    s.Regex = c.Criteria.Regex;
    s.WholeWord = c.Criteria.WholeWord;
    for (std::size_t m = 0; m < c.Masks.size(); ++m) {
        for (const std::string& line : c.Masks[m])
            s.Masks[m].push_back(
                QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
    return s;
}

} // namespace cli
