// SPDX-License-Identifier: GPL-3.0-or-later
// German texts of the errors PCRE2 reports for a pattern it cannot compile.
#include "search/PatternErrors.h"

#include <QString>

namespace search {

// Maps a PCRE2 compile error number to a German phrase through one flat switch with no state, so
// it can be called from several threads at once. Each number from 101 to 199 has exactly one
// label; a second label for the same number would not compile. The phrases start in lower case
// unless the first word is a noun or a name and carry no full stop, because they continue a
// sentence after a colon, as in the message described in Pattern.h. Any other number, including
// the negative ones PCRE2 uses for match errors, ends in the default branch and gives a null
// QString.
QString PatternErrorText(int Code) {
    switch (Code) {
    // Reported for a pattern such as "abc\", where nothing is left to escape. Backslashes are
    // doubled in these literals for C++ only; the user sees a single one.
    case 101:
        return QStringLiteral("\\ am Ende des Musters");
    case 102:
        return QStringLiteral("\\c am Ende des Musters");
    case 103:
        return QStringLiteral("unbekanntes Zeichen nach \\");
    // Reported for a{5,2}: the minimum 5 exceeds the maximum 2. The braces are plain text here,
    // not placeholders to be filled in.
    case 104:
        return QStringLiteral("im Quantor {} ist die erste Zahl größer als die zweite");
    // Each number in a quantifier may be at most 65535, so a{70000} ends here even though its
    // order is fine.
    case 105:
        return QStringLiteral("zu große Zahl im Quantor {}");
    // Besides [abc this covers []abc, since a ] right after the opening bracket counts as a member
    // of the class and does not close it.
    case 106:
        return QStringLiteral("eckige Klammer der Zeichenklasse wird nicht geschlossen");
    case 107:
        return QStringLiteral("ungültige Escape-Sequenz in einer Zeichenklasse");
    // In [z-a] the end has a lower code point than the start. This differs from 150, where one end
    // of the range is not a single character at all.
    case 108:
        return QStringLiteral("verkehrter Bereich in der Zeichenklasse (Ende vor Anfang)");
    // Reported for +a or a|*, where the quantifier has no item before it to repeat.
    case 109:
        return QStringLiteral("Quantor folgt auf nichts");
    case 110:
        return QStringLiteral("interner Fehler: unerwartete Wiederholung");
    case 111:
        return QStringLiteral("unbekanntes Zeichen nach (? oder (?-");
    // Reported for [:alpha:] standing alone; the accepted form is [[:alpha:]], with the name
    // inside a class of its own.
    case 112:
        return QStringLiteral(
            "benannte POSIX-Klassen sind nur innerhalb einer Zeichenklasse erlaubt");
    case 113:
        return QStringLiteral("POSIX-Sortierelemente werden nicht unterstützt");
    // The counterpart of 122: (ab lacks its closing parenthesis, while ab) has one too many. Keep
    // the two texts distinct, as they send the user looking in opposite directions.
    case 114:
        return QStringLiteral("schließende Klammer fehlt");
    // Reported for (a)\2, which refers to a second group although the pattern has only one.
    case 115:
        return QStringLiteral("das referenzierte Teilmuster existiert nicht");
    case 116:
        return QStringLiteral("als Muster wurde NULL übergeben");
    case 117:
        return QStringLiteral("unbekannte Options-Bits beim Kompilieren");
    case 118:
        return QStringLiteral("schließende Klammer nach Kommentar (?# fehlt");
    case 119:
        return QStringLiteral("zu tief verschachtelte Klammern");
    case 120:
        return QStringLiteral("der Ausdruck ist zu groß");
    case 121:
        return QStringLiteral("nicht genug Arbeitsspeicher");
    case 122:
        return QStringLiteral("schließende Klammer ohne öffnende");
    case 123:
        return QStringLiteral("interner Fehler: Codeüberlauf");
    case 124:
        return QStringLiteral("schließende Klammer der Bedingung fehlt");
    // Reported for (?<=a+)b: the + sets no upper limit, so PCRE2 cannot tell how far back the
    // assertion has to start.
    case 125:
        return QStringLiteral("die Lookbehind-Bedingung hat keine feste Länge");
    case 126:
        return QStringLiteral("ein relativer Wert von 0 ist nicht erlaubt");
    // A condition takes a yes branch and an optional no branch, so (a)?(?(1)b|c|d) fails on its
    // third alternative.
    case 127:
        return QStringLiteral("das bedingte Teilmuster hat mehr als zwei Zweige");
    case 128:
        return QStringLiteral("nach (?( oder (?(?C) wird eine Bedingung erwartet");
    case 129:
        return QStringLiteral("nach (?+ oder (?- wird eine Ziffer erwartet");
    case 131:
        return QStringLiteral("interner Fehler in pcre2_study(): sollte nicht vorkommen");
    case 132:
        return QStringLiteral("diese PCRE2-Version unterstützt kein Unicode");
    case 133:
        return QStringLiteral("zu tief verschachtelte Klammern (Stapelprüfung)");
    // In UTF mode the highest code point is 10FFFF, so \x{110000} is too large. A surrogate such
    // as \x{d800} is below that limit and gets 173 instead.
    case 134:
        return QStringLiteral("der Zeichencode in \\x{} oder \\o{} ist zu groß");
    case 135:
        return QStringLiteral("die Lookbehind-Bedingung ist zu kompliziert");
    case 136:
        return QStringLiteral("\\C ist im UTF-8-Modus in einer Lookbehind-Bedingung nicht erlaubt");
    case 137:
        return QStringLiteral("PCRE2 unterstützt \\F, \\L, \\l, \\N{name}, \\U und \\u nicht");
    // A callout number has to fit into 0 to 255, so (?C256) is the first one refused.
    case 138:
        return QStringLiteral("die Zahl nach (?C ist größer als 255");
    case 139:
        return QStringLiteral("nach (?C wird eine schließende Klammer erwartet");
    case 140:
        return QStringLiteral("ungültige Escape-Sequenz im Namen von (*VERB)");
    case 141:
        return QStringLiteral("unbekanntes Zeichen nach (?P");
    case 142:
        return QStringLiteral("fehlerhafter Name eines Teilmusters (fehlt das Endzeichen?)");
    // Reported for (?<n>a)(?<n>b), unless the pattern or the compile options allow duplicate
    // names.
    case 143:
        return QStringLiteral("zwei benannte Teilmuster haben denselben Namen");
    case 144:
        return QStringLiteral("der Name eines Teilmusters darf nicht mit einer Ziffer beginnen");
    case 145:
        return QStringLiteral("diese PCRE2-Version unterstützt \\P, \\p und \\X nicht");
    case 146:
        return QStringLiteral("fehlerhafte Sequenz \\P oder \\p");
    // The limit counts code units, not characters. In the 8-bit library a unit is one byte, so an
    // "ä" in a UTF-8 name uses two of them.
    case 148:
        return QStringLiteral(
            "der Name eines Teilmusters ist zu lang (höchstens 32 Codeeinheiten)");
    case 149:
        return QStringLiteral("zu viele benannte Teilmuster (höchstens 10000)");
    // Reported for [a-\d]: \d stands for a set of characters and cannot be the end of a range.
    // PCRE2 refuses this instead of taking the hyphen literally.
    case 150:
        return QStringLiteral("ungültiger Bereich in der Zeichenklasse");
    case 151:
        return QStringLiteral("der Oktalwert ist im 8-Bit-Modus ohne UTF-8 größer als \\377");
    case 152:
        return QStringLiteral("interner Fehler: Arbeitsbereich beim Kompilieren übergelaufen");
    case 153:
        return QStringLiteral(
            "interner Fehler: bereits geprüftes referenziertes Teilmuster nicht gefunden");
    case 154:
        return QStringLiteral("das DEFINE-Teilmuster hat mehr als einen Zweig");
    case 155:
        return QStringLiteral("öffnende geschweifte Klammer nach \\o fehlt");
    case 157:
        // The two adjacent literals are joined into one before QStringLiteral uses them, so the
        // space after "oder" has to stay or the words would run together.
        return QStringLiteral("nach \\g muss ein Name oder eine Nummer in {}, <> oder "
                              "Anführungszeichen oder eine einfache Zahl folgen");
    case 158:
        return QStringLiteral(
            "auf (?R (rekursiver Aufruf des Musters) muss eine schließende Klammer folgen");
    case 159:
        return QStringLiteral("veralteter Fehler (sollte nicht vorkommen)");
    case 160:
        return QStringLiteral("(*VERB) unbekannt oder fehlerhaft");
    case 161:
        return QStringLiteral("die Nummer des Teilmusters ist zu groß");
    case 162:
        return QStringLiteral("hier wird der Name eines Teilmusters erwartet");
    case 163:
        return QStringLiteral("interner Fehler: Überlauf des zerlegten Musters");
    case 164:
        return QStringLiteral(
            "nicht oktales Zeichen in \\o{} (fehlt die schließende geschweifte Klammer?)");
    case 165:
        return QStringLiteral(
            "verschiedene Namen für Teilmuster mit derselben Nummer sind nicht erlaubt");
    case 166:
        return QStringLiteral("(*MARK) erfordert ein Argument");
    // Reported for a wrong digit, as in \x{zz}; empty braces, as in \x{}, are reported as 178.
    case 167:
        return QStringLiteral(
            "nicht hexadezimales Zeichen in \\x{} (fehlt die schließende geschweifte Klammer?)");
    case 168:
        return QStringLiteral("auf \\c muss ein druckbares ASCII-Zeichen folgen");
    case 169:
        return QStringLiteral("nach \\k muss ein Name in {}, <> oder Anführungszeichen folgen");
    case 171:
        return QStringLiteral("\\N wird in einer Zeichenklasse nicht unterstützt");
    case 172:
        return QStringLiteral("die Zeichenkette des Callouts ist zu lang");
    case 173:
        return QStringLiteral("unzulässiger Unicode-Codepunkt (>= 0xd800 && <= 0xdfff)");
    case 174:
        return QStringLiteral("die Anwendung erlaubt kein UTF");
    case 175:
        return QStringLiteral("die Anwendung erlaubt kein UCP");
    case 176:
        return QStringLiteral("der Name in (*MARK), (*PRUNE), (*SKIP) oder (*THEN) ist zu lang");
    case 177:
        return QStringLiteral("der Zeichencode in der Sequenz \\u.... ist zu groß");
    case 178:
        return QStringLiteral("fehlende Ziffern in \\x{}, \\o{} oder \\N{U+}");
    case 179:
        return QStringLiteral("fehlerhafte Syntax oder zu große Zahl in der Bedingung (?(VERSION");
    case 181:
        return QStringLiteral("das schließende Trennzeichen der Zeichenkette im Callout fehlt");
    case 182:
        return QStringLiteral("unbekanntes Trennzeichen für eine Zeichenkette nach (?C");
    case 183:
        return QStringLiteral("die Anwendung erlaubt kein \\C");
    case 184:
        return QStringLiteral("zu tief verschachtelte Klammern (?|, (?J: oder (?x:");
    case 185:
        return QStringLiteral("diese PCRE2-Bibliothek erlaubt kein \\C");
    case 186:
        return QStringLiteral("der Ausdruck ist zu kompliziert");
    case 187:
        return QStringLiteral("die Lookbehind-Bedingung ist zu lang");
    case 188:
        return QStringLiteral("das Muster ist länger als die von der Anwendung gesetzte Grenze");
    case 190:
        return QStringLiteral("interner Fehler: ungültiger Codewert in parsed_skip()");
    case 191:
        return QStringLiteral(
            "PCRE2_EXTRA_ALLOW_SURROGATE_ESCAPES ist im UTF-16-Modus nicht erlaubt");
    case 192:
        return QStringLiteral("ungültige Options-Bits zusammen mit PCRE2_LITERAL");
    case 193:
        return QStringLiteral("\\N{U+dddd} wird nur im Unicode-Modus (UTF) unterstützt");
    case 194:
        return QStringLiteral("ungültiger Bindestrich in der Optionsangabe");
    case 195:
        return QStringLiteral("(*alpha_assertion) ist unbekannt");
    case 196:
        return QStringLiteral(
            "für Script-Runs ist Unicode-Unterstützung nötig, die diese PCRE2-Version nicht hat");
    case 197:
        return QStringLiteral("zu viele einfangende Gruppen (höchstens 65535)");
    case 198:
        return QStringLiteral("nach (?( oder (?(?C) wird eine atomare Bedingung erwartet");
    case 199:
        return QStringLiteral("\\K ist in Lookaround-Bedingungen nicht erlaubt");
    // This code and the five after it stand outside the numeric order of the list. The order of
    // the labels has no effect on the result, but look here too before adding a number that seems
    // to be absent above.
    case 130:
        return QStringLiteral("unbekannter Name einer POSIX-Zeichenklasse");
    // Reported for a well-formed but unknown name, as in \p{Foo}; a broken form such as \p{L
    // without its brace is 146.
    case 147:
        return QStringLiteral("unbekannte Eigenschaft nach \\P oder \\p");
    case 156:
        return QStringLiteral("interner Fehler: unbekannte Einstellung des Zeilenendes");
    case 170:
        return QStringLiteral("interner Fehler: unbekannter Metacode in check_lookbehinds()");
    case 180:
        return QStringLiteral("interner Fehler: unbekannter Opcode in auto_possessify()");
    case 189:
        return QStringLiteral("interner Fehler: unbekannter Code im zerlegten Muster");
    // A caller can recognise an unknown number by isEmpty(), since every text above has content.
    default:
        return {};
    }
}

} // namespace search
