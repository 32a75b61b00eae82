<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de_DE" sourcelanguage="en">
  <context>
    <name>PanelLanguage</name>
    <message>
      <source>the language "%1" is not shipped (shipped: %2); the panel speaks English</source>
      <translation>die Sprache „%1“ wird nicht mitgeliefert (mitgeliefert: %2); die Anzeige spricht Englisch</translation>
    </message>
  </context>
  <context>
    <name>PanelOptions</name>
    <message>
      <source>The shift store: a file, or a PostgreSQL server as a postgresql:// URI or
a libpq connection string (default: a demo store).</source>
      <translation>Der Schichtspeicher: eine Datei oder ein PostgreSQL-Server als postgresql://-URI oder
libpq-Verbindungstext (Vorgabe: ein Demospeicher).</translation>
    </message>
    <message>
      <source>Network name (default L1).</source>
      <translation>Name des Netzwerks (Vorgabe L1).</translation>
    </message>
    <message>
      <source>What to show: 1 one shift over the clock, 2 over the cycles,
3 the last hours, 4 the last cycles (default 1).</source>
      <translation>Was gezeigt wird: 1 eine Schicht über die Uhrzeit, 2 über die Takte,
3 die letzten Stunden, 4 die letzten Takte (Vorgabe 1).</translation>
    </message>
    <message>
      <source>Shift number, 1 = running (default 1).</source>
      <translation>Schichtnummer, 1 = laufende Schicht (Vorgabe 1).</translation>
    </message>
    <message>
      <source>Span of modes 3 (seconds) and 4 (cycles) (default per mode).</source>
      <translation>Zeitraum der Arten 3 (Sekunden) und 4 (Takte) (Vorgabe je Art).</translation>
    </message>
    <message>
      <source>Run 'trendrecorder live' on the store.</source>
      <translation>Startet „trendrecorder live“ auf dem Speicher.</translation>
    </message>
    <message>
      <source>Speed of the live recorder (default 60).</source>
      <translation>Tempo der Live-Aufzeichnung (Vorgabe 60).</translation>
    </message>
    <message>
      <source>Render the panel offscreen after loading, write it, exit.</source>
      <translation>Zeichnet die Anzeige nach dem Laden ohne Bildschirm, schreibt das Bild und endet.</translation>
    </message>
    <message>
      <source>Resolution class 800, 1024 or 1280 (default: the screen's).</source>
      <translation>Auflösungsklasse 800, 1024 oder 1280 (Vorgabe: die des Bildschirms).</translation>
    </message>
    <message>
      <source>Root of the button pictures.</source>
      <translation>Ordner der Schaltflächenbilder.</translation>
    </message>
    <message>
      <source>Error journal file (default stderr).</source>
      <translation>Datei des Fehlerprotokolls (Vorgabe: stderr).</translation>
    </message>
    <message>
      <source>A panel runtime parameter.</source>
      <translation>Ein Parameter der Bedienoberfläche.</translation>
    </message>
    <message>
      <source>Operator tool steps before the screenshot (box=A:B,ruler=X,...).</source>
      <translation>Bedienschritte vor dem Bildschirmfoto (box=A:B,ruler=X,...).</translation>
    </message>
    <message>
      <source>Start with the view saved in this file.</source>
      <translation>Mit der in dieser Datei gespeicherten Ansicht beginnen.</translation>
    </message>
    <message>
      <source>Language of the panel: de or en (default: the system's).</source>
      <translation>Sprache der Anzeige: de oder en (Vorgabe: die des Systems).</translation>
    </message>
    <message>
      <source>The operator panel: trend curves of a machine's shift store.</source>
      <translation>Die Bedienanzeige: Trendkurven aus dem Schichtspeicher einer Maschine.</translation>
    </message>
    <message>
      <source>--mode wants 1, 2, 3 or 4</source>
      <translation>--mode erwartet 1, 2, 3 oder 4</translation>
    </message>
    <message>
      <source>--shift wants 1 to 28</source>
      <translation>--shift erwartet 1 bis 28</translation>
    </message>
    <message>
      <source>--span wants a positive number</source>
      <translation>--span erwartet eine positive Zahl</translation>
    </message>
    <message>
      <source>--network must not be empty</source>
      <translation>--network darf nicht leer sein</translation>
    </message>
    <message>
      <source>--speed wants a positive number</source>
      <translation>--speed erwartet eine positive Zahl</translation>
    </message>
    <message>
      <source>--param wants NAME=VALUE, not "%1"</source>
      <translation>--param erwartet NAME=WERT, nicht „%1“</translation>
    </message>
    <message>
      <source>--resolution wants 800, 1024 or 1280</source>
      <translation>--resolution erwartet 800, 1024 oder 1280</translation>
    </message>
    <message>
      <source>--store must not be empty</source>
      <translation>--store darf nicht leer sein</translation>
    </message>
    <message>
      <source>no store %1 (create one with: trendrecorder create --store %1)</source>
      <translation>kein Speicher %1 (anlegen mit: trendrecorder create --store %1)</translation>
    </message>
    <message>
      <source>The view's store %1 no longer exists; the demo store is shown.</source>
      <translation>Der Speicher %1 der Ansicht existiert nicht mehr; der Demospeicher wird gezeigt.</translation>
    </message>
    <message>
      <source>--live records into a store named with --store, not into a view's store</source>
      <translation>--live zeichnet in einen mit --store genannten Speicher auf, nicht in den einer Ansicht</translation>
    </message>
  </context>
  <context>
    <name>PanelView</name>
    <message>
      <source>it is damaged (%1 at byte %2)</source>
      <translation>sie ist beschädigt (%1 bei Byte %2)</translation>
    </message>
    <message>
      <source>it is not a trendpanel view</source>
      <translation>sie ist keine Ansicht von trendpanel</translation>
    </message>
    <message>
      <source>it was written by a newer trendpanel (view version %1; this one reads %2)</source>
      <translation>sie stammt von einem neueren trendpanel (Ansichtsversion %1; dieses liest %2)</translation>
    </message>
    <message>
      <source>it has no valid version</source>
      <translation>sie hat keine gültige Version</translation>
    </message>
    <message>
      <source>cannot read the view %1: %2</source>
      <translation>die Ansicht %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
      <source>cannot use the view %1: %2</source>
      <translation>die Ansicht %1 ist nicht verwendbar: %2</translation>
    </message>
    <message>
      <source>cannot save the view %1: %2</source>
      <translation>die Ansicht %1 kann nicht gespeichert werden: %2</translation>
    </message>
    <message>
      <source>the last view is not restored: %1</source>
      <translation>die letzte Ansicht wird nicht wiederhergestellt: %1</translation>
    </message>
    <message>
      <source>there is no view named "%1"</source>
      <translation>es gibt keine Ansicht „%1“</translation>
    </message>
    <message>
      <source>cannot use the view "%1": %2</source>
      <translation>die Ansicht „%1“ ist nicht verwendbar: %2</translation>
    </message>
  </context>
  <context>
    <name>PanelWindow</name>
    <message>
      <source>Settings</source>
      <translation>Einstellungen</translation>
    </message>
    <message>
      <source>Panel</source>
      <translation>Anzeige</translation>
    </message>
    <message>
      <source>Show or hide the legend and the settings (F2)</source>
      <translation>Legende und Einstellungen ein- oder ausblenden (F2)</translation>
    </message>
    <message>
      <source>Loading data …</source>
      <translation>Lade Daten …</translation>
    </message>
    <message>
      <source>Data loaded</source>
      <translation>Daten geladen</translation>
    </message>
    <message>
      <source>Error: the chart reports "%1"</source>
      <translation>Fehler: die Anzeige meldet „%1“</translation>
    </message>
    <message>
      <source>Error %1 in %2: %3</source>
      <translation>Fehler %1 bei %2: %3</translation>
    </message>
    <message>
      <source>Saved %1</source>
      <translation>Gespeichert: %1</translation>
    </message>
    <message>
      <source>Trends – %1</source>
      <translation>Trends – %1</translation>
    </message>
    <message>
      <source>&amp;File</source>
      <translation>&amp;Datei</translation>
    </message>
    <message>
      <source>Save chart as &amp;picture …</source>
      <translation>Diagramm als &amp;Bild speichern …</translation>
    </message>
    <message>
      <source>Save chart as P&amp;DF …</source>
      <translation>Diagramm als P&amp;DF speichern …</translation>
    </message>
    <message>
      <source>Save &amp;values as CSV …</source>
      <translation>&amp;Werte als CSV speichern …</translation>
    </message>
    <message>
      <source>P&amp;rint …</source>
      <translation>&amp;Drucken …</translation>
    </message>
    <message>
      <source>Printed</source>
      <translation>Gedruckt</translation>
    </message>
    <message>
      <source>&amp;Quit</source>
      <translation>&amp;Beenden</translation>
    </message>
    <message>
      <source>&amp;View</source>
      <translation>&amp;Ansicht</translation>
    </message>
    <message>
      <source>&amp;Save view as …</source>
      <translation>Ansicht &amp;speichern unter …</translation>
    </message>
    <message>
      <source>&amp;Open saved view</source>
      <translation>Gespeicherte Ansicht ö&amp;ffnen</translation>
    </message>
    <message>
      <source>(no saved views)</source>
      <translation>(keine gespeicherten Ansichten)</translation>
    </message>
    <message>
      <source>Save view to &amp;file …</source>
      <translation>Ansicht in &amp;Datei speichern …</translation>
    </message>
    <message>
      <source>Save view to file</source>
      <translation>Ansicht in Datei speichern</translation>
    </message>
    <message>
      <source>Views (*.view)</source>
      <translation>Ansichten (*.view)</translation>
    </message>
    <message>
      <source>Open view &amp;file …</source>
      <translation>Ansichts&amp;datei öffnen …</translation>
    </message>
    <message>
      <source>trend %1 "%2" (the store now names it "%3")</source>
      <translation>Trend %1 „%2“ (der Speicher nennt ihn jetzt „%3“)</translation>
    </message>
    <message>
      <source>the shift it showed, which the store no longer holds</source>
      <translation>die gezeigte Schicht, die der Speicher nicht mehr enthält</translation>
    </message>
    <message>
      <source>The view was loaded without %1.</source>
      <translation>Die Ansicht wurde ohne %1 geladen.</translation>
    </message>
    <message>
      <source> and </source>
      <translation> und </translation>
    </message>
    <message>
      <source>The view was saved on the store %1; the panel stays on %2.</source>
      <translation>Die Ansicht wurde auf dem Speicher %1 gespeichert; die Anzeige bleibt auf %2.</translation>
    </message>
    <message>
      <source>Trends – %1 – %2</source>
      <translation>Trends – %1 – %2</translation>
    </message>
    <message>
      <source>Shift change: the chart still shows %1, now shift %2 back.</source>
      <translation>Schichtwechsel: die Anzeige zeigt weiter %1, jetzt %2 Schichten zurück.</translation>
    </message>
    <message>
      <source>Shift change: the shown shift is no longer in the store.</source>
      <translation>Schichtwechsel: die gezeigte Schicht ist nicht mehr im Speicher.</translation>
    </message>
    <message>
      <source>Shift change: the chart shows the new running shift %1.</source>
      <translation>Schichtwechsel: die Anzeige zeigt die neue laufende Schicht %1.</translation>
    </message>
    <message>
      <source>Not loaded</source>
      <translation>Nicht geladen</translation>
    </message>
    <message>
      <source>Load failed</source>
      <translation>Laden fehlgeschlagen</translation>
    </message>
    <message>
      <source>Loading</source>
      <translation>Lädt</translation>
    </message>
    <message>
      <source>Paused</source>
      <translation>Angehalten</translation>
    </message>
    <message numerus="yes">
      <source>Nothing has been recorded for %n minute(s).</source>
      <translation>
        <numerusform>Seit %n Minute wurde nichts aufgezeichnet.</numerusform>
        <numerusform>Seit %n Minuten wurde nichts aufgezeichnet.</numerusform>
      </translation>
    </message>
    <message>
      <source>Live – no new data</source>
      <translation>Live – keine neuen Daten</translation>
    </message>
    <message>
      <source>Live</source>
      <translation>Live</translation>
    </message>
    <message>
      <source>Pictures (*.png)</source>
      <translation>Bilder (*.png)</translation>
    </message>
    <message>
      <source>PDF documents (*.pdf)</source>
      <translation>PDF-Dokumente (*.pdf)</translation>
    </message>
    <message>
      <source>CSV files (*.csv)</source>
      <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
      <source>Save</source>
      <translation>Speichern</translation>
    </message>
    <message>
      <source>Save view</source>
      <translation>Ansicht speichern</translation>
    </message>
    <message>
      <source>Name of the view:</source>
      <translation>Name der Ansicht:</translation>
    </message>
    <message>
      <source>The view "%1" could not be saved in %2.</source>
      <translation>Die Ansicht „%1“ konnte nicht in %2 gespeichert werden.</translation>
    </message>
    <message>
      <source>Saved the view "%1".</source>
      <translation>Ansicht „%1“ gespeichert.</translation>
    </message>
    <message>
      <source>Open view file</source>
      <translation>Ansichtsdatei öffnen</translation>
    </message>
    <message>
      <source>The range of trend %1 needs its "From" below its "To".</source>
      <translation>Der Bereich von Trend %1 braucht ein „Von“ unter seinem „Bis“.</translation>
    </message>
    <message>
      <source>Load failed: %1</source>
      <translation>Laden fehlgeschlagen: %1</translation>
    </message>
  </context>
  <context>
    <name>SettingsPanel</name>
    <message>
      <source>Advanced settings</source>
      <translation>Weitere Einstellungen</translation>
    </message>
    <message>
      <source>Changes not applied yet</source>
      <translation>Änderungen noch nicht angewendet</translation>
    </message>
    <message>
      <source>Apply</source>
      <translation>Anwenden</translation>
    </message>
    <message>
      <source>Load the chart with these settings (Ctrl+Return)</source>
      <translation>Diagramm mit diesen Einstellungen laden (Strg+Eingabe)</translation>
    </message>
    <message>
      <source>Show</source>
      <translation>Anzeigen</translation>
    </message>
    <message>
      <source>One shift over the clock</source>
      <translation>Eine Schicht über die Uhrzeit</translation>
    </message>
    <message>
      <source>One shift over the cycles</source>
      <translation>Eine Schicht über die Takte</translation>
    </message>
    <message>
      <source>The last hours</source>
      <translation>Die letzten Stunden</translation>
    </message>
    <message>
      <source>The last cycles</source>
      <translation>Die letzten Takte</translation>
    </message>
    <message>
      <source>Follow the recording</source>
      <translation>Mitlaufen</translation>
    </message>
    <message>
      <source>New samples appear as the recorder writes them</source>
      <translation>Neue Werte erscheinen, sobald sie aufgezeichnet sind</translation>
    </message>
    <message>
      <source>Mode</source>
      <translation>Darstellung</translation>
    </message>
    <message>
      <source>Shift</source>
      <translation>Schicht</translation>
    </message>
    <message>
      <source>Span</source>
      <translation>Zeitraum</translation>
    </message>
    <message>
      <source>Trends</source>
      <translation>Trends</translation>
    </message>
    <message>
      <source>Colour</source>
      <translation>Farbe</translation>
    </message>
    <message>
      <source>From</source>
      <translation>Von</translation>
    </message>
    <message>
      <source>To</source>
      <translation>Bis</translation>
    </message>
    <message>
      <source>Trend %1</source>
      <translation>Trend %1</translation>
    </message>
    <message>
      <source>Colour of trend %1</source>
      <translation>Farbe von Trend %1</translation>
    </message>
    <message>
      <source>Advanced</source>
      <translation>Weitere</translation>
    </message>
    <message>
      <source>Time axis follows</source>
      <translation>Zeitachse folgt</translation>
    </message>
    <message>
      <source>Axis label divisor</source>
      <translation>Teiler der Achsbeschriftung</translation>
    </message>
    <message>
      <source>Axis label pattern</source>
      <translation>Muster der Achsbeschriftung</translation>
    </message>
    <message>
      <source>Shifts looked back</source>
      <translation>Schichten zurück</translation>
    </message>
    <message>
      <source>Network</source>
      <translation>Netzwerk</translation>
    </message>
    <message>
      <source>Apply changes</source>
      <translation>Änderungen anwenden</translation>
    </message>
    <message>
      <source> h</source>
      <translation> h</translation>
    </message>
    <message>
      <source> cycles</source>
      <translation> Takte</translation>
    </message>
    <message>
      <source>Running shift</source>
      <translation>Laufende Schicht</translation>
    </message>
    <message>
      <source>Shift %1 back</source>
      <translation>%1 Schichten zurück</translation>
    </message>
    <message>
      <source>%1 (running)</source>
      <translation>%1 (laufend)</translation>
    </message>
  </context>
  <context>
    <name>ShiftList</name>
    <message>
      <source>yyyy-MM-dd</source>
      <translation>dd.MM.yyyy</translation>
    </message>
    <message>
      <source>Shift %1</source>
      <translation>Schicht %1</translation>
    </message>
  </context>
  <context>
    <name>vorel::ChartExport</name>
    <message>
      <source>%1 failed: %2 cannot be written (%3)</source>
      <translation>%1 fehlgeschlagen: %2 kann nicht geschrieben werden (%3)</translation>
    </message>
    <message>
      <source>yyyy-MM-dd HH:mm</source>
      <translation>dd.MM.yyyy HH:mm</translation>
    </message>
    <message>
      <source>Shifts: %1</source>
      <translation>Schichten: %1</translation>
    </message>
    <message>
      <source>Period: %1 to %2</source>
      <translation>Zeitraum: %1 bis %2</translation>
    </message>
    <message>
      <source>Exported: %1</source>
      <translation>Exportiert: %1</translation>
    </message>
    <message>
      <source>%1, range %2 to %3</source>
      <translation>%1, Bereich %2 bis %3</translation>
    </message>
    <message>
      <source>Time</source>
      <translation>Zeit</translation>
    </message>
    <message>
      <source>Axis</source>
      <translation>Achse</translation>
    </message>
    <message>
      <source>Cycle</source>
      <translation>Takt</translation>
    </message>
    <message>
      <source>%1 status</source>
      <translation>%1 Status</translation>
    </message>
    <message>
      <source>%1 meaning</source>
      <translation>%1 Bedeutung</translation>
    </message>
    <message>
      <source>CSV export</source>
      <translation>CSV-Export</translation>
    </message>
    <message>
      <source>valid</source>
      <translation>gültig</translation>
    </message>
    <message>
      <source>value error</source>
      <translation>Wertfehler</translation>
    </message>
    <message>
      <source>row error</source>
      <translation>Zeilenfehler</translation>
    </message>
    <message>
      <source>shift start</source>
      <translation>Schichtbeginn</translation>
    </message>
    <message>
      <source>unknown</source>
      <translation>unbekannt</translation>
    </message>
    <message>
      <source>yyyy-MM-dd</source>
      <translation>dd.MM.yyyy</translation>
    </message>
    <message>
      <source>PNG export</source>
      <translation>PNG-Export</translation>
    </message>
    <message>
      <source>Printing</source>
      <translation>Druck</translation>
    </message>
    <message>
      <source>the printer accepts nothing</source>
      <translation>der Drucker nimmt nichts an</translation>
    </message>
    <message>
      <source>cancelled</source>
      <translation>abgebrochen</translation>
    </message>
    <message>
      <source>PDF export</source>
      <translation>PDF-Export</translation>
    </message>
    <message>
      <source>folder or file not writable</source>
      <translation>Ordner oder Datei nicht beschreibbar</translation>
    </message>
    <message>
      <source>writing stopped</source>
      <translation>Schreiben abgebrochen</translation>
    </message>
    <message>
      <source>the document could not be written whole (disk full?)</source>
      <translation>das Dokument konnte nicht vollständig geschrieben werden (Datenträger voll?)</translation>
    </message>
  </context>
  <context>
    <name>vorel::ChartTools</name>
    <message>
      <source>Drucken</source>
      <translation>Drucken</translation>
    </message>
    <message>
      <source>Zurück</source>
      <translation>Zurück</translation>
    </message>
    <message>
      <source>Gesamte Zeitspanne</source>
      <translation>Gesamte Zeitspanne</translation>
    </message>
    <message>
      <source>Werte als CSV exportieren …</source>
      <translation>Werte als CSV exportieren …</translation>
    </message>
    <message>
      <source>Werte als CSV exportieren</source>
      <translation>Werte als CSV exportieren</translation>
    </message>
    <message>
      <source>Bild als PNG speichern …</source>
      <translation>Bild als PNG speichern …</translation>
    </message>
    <message>
      <source>Bild als PNG speichern</source>
      <translation>Bild als PNG speichern</translation>
    </message>
    <message>
      <source>Als PDF exportieren …</source>
      <translation>Als PDF exportieren …</translation>
    </message>
    <message>
      <source>Als PDF exportieren</source>
      <translation>Als PDF exportieren</translation>
    </message>
    <message>
      <source>Drucken …</source>
      <translation>Drucken …</translation>
    </message>
  </context>
  <context>
    <name>vorel::TrendLegend</name>
    <message>
      <source>Wertfehler (57)</source>
      <translation>Wertfehler (57)</translation>
    </message>
    <message>
      <source>Zeilenfehler (66)</source>
      <translation>Zeilenfehler (66)</translation>
    </message>
    <message>
      <source>Schichtbeginn</source>
      <translation>Schichtbeginn</translation>
    </message>
    <message>
      <source>keine Daten</source>
      <translation>keine Daten</translation>
    </message>
  </context>
  <context>
    <name>vorel::TrendReadout</name>
    <message>
      <source>Wertfehler 57</source>
      <translation>Wertfehler 57</translation>
    </message>
    <message>
      <source>Zeilenfehler 66</source>
      <translation>Zeilenfehler 66</translation>
    </message>
    <message>
      <source>Schichtbeginn %1</source>
      <translation>Schichtbeginn %1</translation>
    </message>
    <message>
      <source>Schichtbeginn</source>
      <translation>Schichtbeginn</translation>
    </message>
    <message>
      <source>Fehler %1</source>
      <translation>Fehler %1</translation>
    </message>
    <message>
      <source>keine Daten</source>
      <translation>keine Daten</translation>
    </message>
  </context>
</TS>