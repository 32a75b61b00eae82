#!/usr/bin/env python3
"""Fills the panel's .ts files after lupdate: English repeats each source text, German comes from
the table below. A text missing from the table stays unfinished, which the panel's tests report."""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

GERMAN = {
    'the language "%1" is not shipped (shipped: %2); the panel speaks English':
        'die Sprache „%1“ wird nicht mitgeliefert (mitgeliefert: %2); die Anzeige spricht Englisch',
    'The shift store: a file, or a PostgreSQL server as a postgresql:// URI or\na libpq connection string (default: a demo store).':
        'Der Schichtspeicher: eine Datei oder ein PostgreSQL-Server als postgresql://-URI oder\nlibpq-Verbindungstext (Vorgabe: ein Demospeicher).',
    'Network name (default L1).': 'Name des Netzwerks (Vorgabe L1).',
    'What to show: 1 one shift over the clock, 2 over the cycles,\n3 the last hours, 4 the last cycles (default 1).':
        'Was gezeigt wird: 1 eine Schicht über die Uhrzeit, 2 über die Takte,\n3 die letzten Stunden, 4 die letzten Takte (Vorgabe 1).',
    'Shift number, 1 = running (default 1).': 'Schichtnummer, 1 = laufende Schicht (Vorgabe 1).',
    'Span of modes 3 (seconds) and 4 (cycles) (default per mode).':
        'Zeitraum der Arten 3 (Sekunden) und 4 (Takte) (Vorgabe je Art).',
    "Run 'trendrecorder live' on the store.": "Startet „trendrecorder live“ auf dem Speicher.",
    'Speed of the live recorder (default 60).': 'Tempo der Live-Aufzeichnung (Vorgabe 60).',
    'Render the panel offscreen after loading, write it, exit.':
        'Zeichnet die Anzeige nach dem Laden ohne Bildschirm, schreibt das Bild und endet.',
    "Resolution class 800, 1024 or 1280 (default: the screen's).":
        'Auflösungsklasse 800, 1024 oder 1280 (Vorgabe: die des Bildschirms).',
    'Root of the button pictures.': 'Ordner der Schaltflächenbilder.',
    'Error journal file (default stderr).': 'Datei des Fehlerprotokolls (Vorgabe: stderr).',
    'A panel runtime parameter.': 'Ein Parameter der Bedienoberfläche.',
    'Operator tool steps before the screenshot (box=A:B,ruler=X,...).':
        'Bedienschritte vor dem Bildschirmfoto (box=A:B,ruler=X,...).',
    'Start with the view saved in this file.': 'Mit der in dieser Datei gespeicherten Ansicht beginnen.',
    "Language of the panel: de or en (default: the system's).":
        'Sprache der Anzeige: de oder en (Vorgabe: die des Systems).',
    "The operator panel: trend curves of a machine's shift store.":
        'Die Bedienanzeige: Trendkurven aus dem Schichtspeicher einer Maschine.',
    '--mode wants 1, 2, 3 or 4': '--mode erwartet 1, 2, 3 oder 4',
    '--shift wants 1 to 28': '--shift erwartet 1 bis 28',
    '--span wants a positive number': '--span erwartet eine positive Zahl',
    '--network must not be empty': '--network darf nicht leer sein',
    '--speed wants a positive number': '--speed erwartet eine positive Zahl',
    '--param wants NAME=VALUE, not "%1"': '--param erwartet NAME=WERT, nicht „%1“',
    '--resolution wants 800, 1024 or 1280': '--resolution erwartet 800, 1024 oder 1280',
    '--store must not be empty': '--store darf nicht leer sein',
    "--live records into a store named with --store, not into a view's store":
        '--live zeichnet in einen mit --store genannten Speicher auf, nicht in den einer Ansicht',
    'no store %1 (create one with: trendrecorder create --store %1)':
        'kein Speicher %1 (anlegen mit: trendrecorder create --store %1)',
    "The view's store %1 no longer exists; the demo store is shown.":
        'Der Speicher %1 der Ansicht existiert nicht mehr; der Demospeicher wird gezeigt.',
    'it is damaged (%1 at byte %2)': 'sie ist beschädigt (%1 bei Byte %2)',
    'it is not a trendpanel view': 'sie ist keine Ansicht von trendpanel',
    'it was written by a newer trendpanel (view version %1; this one reads %2)':
        'sie stammt von einem neueren trendpanel (Ansichtsversion %1; dieses liest %2)',
    'it has no valid version': 'sie hat keine gültige Version',
    'cannot read the view %1: %2': 'die Ansicht %1 kann nicht gelesen werden: %2',
    'cannot use the view %1: %2': 'die Ansicht %1 ist nicht verwendbar: %2',
    'cannot save the view %1: %2': 'die Ansicht %1 kann nicht gespeichert werden: %2',
    'the last view is not restored: %1': 'die letzte Ansicht wird nicht wiederhergestellt: %1',
    'there is no view named "%1"': 'es gibt keine Ansicht „%1“',
    'cannot use the view "%1": %2': 'die Ansicht „%1“ ist nicht verwendbar: %2',
    'Settings': 'Einstellungen',
    'Panel': 'Anzeige',
    'Show or hide the legend and the settings (F2)': 'Legende und Einstellungen ein- oder ausblenden (F2)',
    'Loading data …': 'Lade Daten …',
    'Data loaded': 'Daten geladen',
    'Error: the chart reports "%1"': 'Fehler: die Anzeige meldet „%1“',
    'Load failed: %1': 'Laden fehlgeschlagen: %1',
    'Error %1 in %2: %3': 'Fehler %1 bei %2: %3',
    'Saved %1': 'Gespeichert: %1',
    'Trends – %1': 'Trends – %1',
    '&File': '&Datei',
    'Save chart as &picture …': 'Diagramm als &Bild speichern …',
    'Save chart as P&DF …': 'Diagramm als P&DF speichern …',
    'Save &values as CSV …': '&Werte als CSV speichern …',
    'P&rint …': '&Drucken …',
    'Printed': 'Gedruckt',
    '&Quit': '&Beenden',
    '&View': '&Ansicht',
    '&Save view as …': 'Ansicht &speichern unter …',
    '&Open saved view': 'Gespeicherte Ansicht ö&ffnen',
    '(no saved views)': '(keine gespeicherten Ansichten)',
    'Save view to &file …': 'Ansicht in &Datei speichern …',
    'Save view to file': 'Ansicht in Datei speichern',
    'Views (*.view)': 'Ansichten (*.view)',
    'Open view &file …': 'Ansichts&datei öffnen …',
    'trend %1 "%2" (the store now names it "%3")': 'Trend %1 „%2“ (der Speicher nennt ihn jetzt „%3“)',
    'the shift it showed, which the store no longer holds':
        'die gezeigte Schicht, die der Speicher nicht mehr enthält',
    'The view was loaded without %1.': 'Die Ansicht wurde ohne %1 geladen.',
    ' and ': ' und ',
    'The view was saved on the store %1; the panel stays on %2.':
        'Die Ansicht wurde auf dem Speicher %1 gespeichert; die Anzeige bleibt auf %2.',
    'Trends – %1 – %2': 'Trends – %1 – %2',
    'Shift change: the chart still shows %1, now shift %2 back.':
        'Schichtwechsel: die Anzeige zeigt weiter %1, jetzt %2 Schichten zurück.',
    'Shift change: the shown shift is no longer in the store.':
        'Schichtwechsel: die gezeigte Schicht ist nicht mehr im Speicher.',
    'Shift change: the chart shows the new running shift %1.':
        'Schichtwechsel: die Anzeige zeigt die neue laufende Schicht %1.',
    'The range of trend %1 needs its "From" below its "To".':
        'Der Bereich von Trend %1 braucht ein „Von“ unter seinem „Bis“.',
    'Not loaded': 'Nicht geladen',
    'Load failed': 'Laden fehlgeschlagen',
    'Loading': 'Lädt',
    'Paused': 'Angehalten',
    'Nothing has been recorded for %n minute(s).':
        ('Seit %n Minute wurde nichts aufgezeichnet.', 'Seit %n Minuten wurde nichts aufgezeichnet.'),
    'Live – no new data': 'Live – keine neuen Daten',
    'Live': 'Live',
    'Pictures (*.png)': 'Bilder (*.png)',
    'PDF documents (*.pdf)': 'PDF-Dokumente (*.pdf)',
    'CSV files (*.csv)': 'CSV-Dateien (*.csv)',
    'Save': 'Speichern',
    'Save view': 'Ansicht speichern',
    'Name of the view:': 'Name der Ansicht:',
    'The view "%1" could not be saved in %2.': 'Die Ansicht „%1“ konnte nicht in %2 gespeichert werden.',
    'Saved the view "%1".': 'Ansicht „%1“ gespeichert.',
    'Open view file': 'Ansichtsdatei öffnen',
    'Advanced settings': 'Weitere Einstellungen',
    'Changes not applied yet': 'Änderungen noch nicht angewendet',
    'Apply': 'Anwenden',
    'Load the chart with these settings (Ctrl+Return)': 'Diagramm mit diesen Einstellungen laden (Strg+Eingabe)',
    'Show': 'Anzeigen',
    'One shift over the clock': 'Eine Schicht über die Uhrzeit',
    'One shift over the cycles': 'Eine Schicht über die Takte',
    'The last hours': 'Die letzten Stunden',
    'The last cycles': 'Die letzten Takte',
    'Follow the recording': 'Mitlaufen',
    'New samples appear as the recorder writes them': 'Neue Werte erscheinen, sobald sie aufgezeichnet sind',
    'Mode': 'Darstellung',
    'Shift': 'Schicht',
    'Span': 'Zeitraum',
    'Trends': 'Trends',
    'Colour': 'Farbe',
    'From': 'Von',
    'To': 'Bis',
    'Trend %1': 'Trend %1',
    'Colour of trend %1': 'Farbe von Trend %1',
    'Advanced': 'Weitere',
    'Time axis follows': 'Zeitachse folgt',
    'Axis label divisor': 'Teiler der Achsbeschriftung',
    'Axis label pattern': 'Muster der Achsbeschriftung',
    'Shifts looked back': 'Schichten zurück',
    'Network': 'Netzwerk',
    'Apply changes': 'Änderungen anwenden',
    ' h': ' h',
    ' cycles': ' Takte',
    'Running shift': 'Laufende Schicht',
    'Shift %1 back': '%1 Schichten zurück',
    '%1 (running)': '%1 (laufend)',
    'yyyy-MM-dd': 'dd.MM.yyyy',
    'Shift %1': 'Schicht %1',
    '%1 failed: %2 cannot be written (%3)': '%1 fehlgeschlagen: %2 kann nicht geschrieben werden (%3)',
    'yyyy-MM-dd HH:mm': 'dd.MM.yyyy HH:mm',
    'Shifts: %1': 'Schichten: %1',
    'Period: %1 to %2': 'Zeitraum: %1 bis %2',
    'Exported: %1': 'Exportiert: %1',
    '%1, range %2 to %3': '%1, Bereich %2 bis %3',
    'Time': 'Zeit',
    'Axis': 'Achse',
    'Cycle': 'Takt',
    '%1 status': '%1 Status',
    '%1 meaning': '%1 Bedeutung',
    'CSV export': 'CSV-Export',
    'valid': 'gültig',
    'value error': 'Wertfehler',
    'row error': 'Zeilenfehler',
    'shift start': 'Schichtbeginn',
    'unknown': 'unbekannt',
    'PNG export': 'PNG-Export',
    'Printing': 'Druck',
    'the printer accepts nothing': 'der Drucker nimmt nichts an',
    'cancelled': 'abgebrochen',
    'PDF export': 'PDF-Export',
    'folder or file not writable': 'Ordner oder Datei nicht beschreibbar',
    'writing stopped': 'Schreiben abgebrochen',
    'the document could not be written whole (disk full?)':
        'das Dokument konnte nicht vollständig geschrieben werden (Datenträger voll?)',
}

# Texts of the Qt host written in German, the control's language: English needs its own words.
GERMAN_SOURCES = {
    'Zurück': 'Back',
    'Gesamte Zeitspanne': 'Whole span',
    'Werte als CSV exportieren …': 'Save values as CSV …',
    'Werte als CSV exportieren': 'Save values as CSV',
    'Bild als PNG speichern …': 'Save picture as PNG …',
    'Bild als PNG speichern': 'Save picture as PNG',
    'Als PDF exportieren …': 'Save as PDF …',
    'Als PDF exportieren': 'Save as PDF',
    'Drucken …': 'Print …',
    'Drucken': 'Print',
}

ENGLISH_PLURALS = {
    'Nothing has been recorded for %n minute(s).':
        ('Nothing has been recorded for %n minute.', 'Nothing has been recorded for %n minutes.'),
}


def fill(path, language):
    tree = ET.parse(path)
    root = tree.getroot()
    root.set('language', 'de_DE' if language == 'de' else 'en_GB')
    root.set('sourcelanguage', 'en')
    missing = []
    for message in root.iter('message'):
        source = message.find('source').text
        translation = message.find('translation')
        for child in list(translation):
            translation.remove(child)
        translation.text = None
        if source in GERMAN_SOURCES:
            text = source if language == 'de' else GERMAN_SOURCES[source]
        else:
            text = GERMAN.get(source) if language == 'de' else ENGLISH_PLURALS.get(source, source)
        if text is None:
            translation.set('type', 'unfinished')
            missing.append(source)
            continue
        translation.attrib.pop('type', None)
        if message.get('numerus') == 'yes':
            forms = text if isinstance(text, tuple) else (text, text)
            for form in forms:
                ET.SubElement(translation, 'numerusform').text = form
        else:
            translation.text = text
    ET.indent(tree)
    tree.write(path, encoding='utf-8', xml_declaration=True)
    for m in missing:
        print(f'{path}: no {language} text for {m!r}', file=sys.stderr)
    return not missing


here = Path(__file__).parent
ok = fill(here / 'trendpanel_de.ts', 'de') & fill(here / 'trendpanel_en.ts', 'en')
sys.exit(0 if ok else 1)
