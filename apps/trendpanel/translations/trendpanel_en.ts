<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en_GB" sourcelanguage="en">
  <context>
    <name>PanelLanguage</name>
    <message>
      <source>the language "%1" is not shipped (shipped: %2); the panel speaks English</source>
      <translation>the language "%1" is not shipped (shipped: %2); the panel speaks English</translation>
    </message>
  </context>
  <context>
    <name>PanelOptions</name>
    <message>
      <source>The shift store: a file, or a PostgreSQL server as a postgresql:// URI or
a libpq connection string (default: a demo store).</source>
      <translation>The shift store: a file, or a PostgreSQL server as a postgresql:// URI or
a libpq connection string (default: a demo store).</translation>
    </message>
    <message>
      <source>Network name (default L1).</source>
      <translation>Network name (default L1).</translation>
    </message>
    <message>
      <source>What to show: 1 one shift over the clock, 2 over the cycles,
3 the last hours, 4 the last cycles (default 1).</source>
      <translation>What to show: 1 one shift over the clock, 2 over the cycles,
3 the last hours, 4 the last cycles (default 1).</translation>
    </message>
    <message>
      <source>Shift number, 1 = running (default 1).</source>
      <translation>Shift number, 1 = running (default 1).</translation>
    </message>
    <message>
      <source>Span of modes 3 (seconds) and 4 (cycles) (default per mode).</source>
      <translation>Span of modes 3 (seconds) and 4 (cycles) (default per mode).</translation>
    </message>
    <message>
      <source>Run 'trendrecorder live' on the store.</source>
      <translation>Run 'trendrecorder live' on the store.</translation>
    </message>
    <message>
      <source>Speed of the live recorder (default 60).</source>
      <translation>Speed of the live recorder (default 60).</translation>
    </message>
    <message>
      <source>Render the panel offscreen after loading, write it, exit.</source>
      <translation>Render the panel offscreen after loading, write it, exit.</translation>
    </message>
    <message>
      <source>Resolution class 800, 1024 or 1280 (default: the screen's).</source>
      <translation>Resolution class 800, 1024 or 1280 (default: the screen's).</translation>
    </message>
    <message>
      <source>Root of the button pictures.</source>
      <translation>Root of the button pictures.</translation>
    </message>
    <message>
      <source>Error journal file (default stderr).</source>
      <translation>Error journal file (default stderr).</translation>
    </message>
    <message>
      <source>A panel runtime parameter.</source>
      <translation>A panel runtime parameter.</translation>
    </message>
    <message>
      <source>Operator tool steps before the screenshot (box=A:B,ruler=X,...).</source>
      <translation>Operator tool steps before the screenshot (box=A:B,ruler=X,...).</translation>
    </message>
    <message>
      <source>Start with the view saved in this file.</source>
      <translation>Start with the view saved in this file.</translation>
    </message>
    <message>
      <source>Language of the panel: de or en (default: the system's).</source>
      <translation>Language of the panel: de or en (default: the system's).</translation>
    </message>
    <message>
      <source>The operator panel: trend curves of a machine's shift store.</source>
      <translation>The operator panel: trend curves of a machine's shift store.</translation>
    </message>
    <message>
      <source>--mode wants 1, 2, 3 or 4</source>
      <translation>--mode wants 1, 2, 3 or 4</translation>
    </message>
    <message>
      <source>--shift wants 1 to 28</source>
      <translation>--shift wants 1 to 28</translation>
    </message>
    <message>
      <source>--span wants a positive number</source>
      <translation>--span wants a positive number</translation>
    </message>
    <message>
      <source>--network must not be empty</source>
      <translation>--network must not be empty</translation>
    </message>
    <message>
      <source>--speed wants a positive number</source>
      <translation>--speed wants a positive number</translation>
    </message>
    <message>
      <source>--param wants NAME=VALUE, not "%1"</source>
      <translation>--param wants NAME=VALUE, not "%1"</translation>
    </message>
    <message>
      <source>--resolution wants 800, 1024 or 1280</source>
      <translation>--resolution wants 800, 1024 or 1280</translation>
    </message>
    <message>
      <source>--store must not be empty</source>
      <translation>--store must not be empty</translation>
    </message>
    <message>
      <source>no store %1 (create one with: trendrecorder create --store %1)</source>
      <translation>no store %1 (create one with: trendrecorder create --store %1)</translation>
    </message>
    <message>
      <source>The view's store %1 no longer exists; the demo store is shown.</source>
      <translation>The view's store %1 no longer exists; the demo store is shown.</translation>
    </message>
    <message>
      <source>--live records into a store named with --store, not into a view's store</source>
      <translation>--live records into a store named with --store, not into a view's store</translation>
    </message>
  </context>
  <context>
    <name>PanelView</name>
    <message>
      <source>it is damaged (%1 at byte %2)</source>
      <translation>it is damaged (%1 at byte %2)</translation>
    </message>
    <message>
      <source>it is not a trendpanel view</source>
      <translation>it is not a trendpanel view</translation>
    </message>
    <message>
      <source>it was written by a newer trendpanel (view version %1; this one reads %2)</source>
      <translation>it was written by a newer trendpanel (view version %1; this one reads %2)</translation>
    </message>
    <message>
      <source>it has no valid version</source>
      <translation>it has no valid version</translation>
    </message>
    <message>
      <source>cannot read the view %1: %2</source>
      <translation>cannot read the view %1: %2</translation>
    </message>
    <message>
      <source>cannot use the view %1: %2</source>
      <translation>cannot use the view %1: %2</translation>
    </message>
    <message>
      <source>cannot save the view %1: %2</source>
      <translation>cannot save the view %1: %2</translation>
    </message>
    <message>
      <source>the last view is not restored: %1</source>
      <translation>the last view is not restored: %1</translation>
    </message>
    <message>
      <source>there is no view named "%1"</source>
      <translation>there is no view named "%1"</translation>
    </message>
    <message>
      <source>cannot use the view "%1": %2</source>
      <translation>cannot use the view "%1": %2</translation>
    </message>
  </context>
  <context>
    <name>PanelWindow</name>
    <message>
      <source>Settings</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>Panel</source>
      <translation>Panel</translation>
    </message>
    <message>
      <source>Show or hide the legend and the settings (F2)</source>
      <translation>Show or hide the legend and the settings (F2)</translation>
    </message>
    <message>
      <source>Loading data …</source>
      <translation>Loading data …</translation>
    </message>
    <message>
      <source>Data loaded</source>
      <translation>Data loaded</translation>
    </message>
    <message>
      <source>Error: the chart reports "%1"</source>
      <translation>Error: the chart reports "%1"</translation>
    </message>
    <message>
      <source>Error %1 in %2: %3</source>
      <translation>Error %1 in %2: %3</translation>
    </message>
    <message>
      <source>Saved %1</source>
      <translation>Saved %1</translation>
    </message>
    <message>
      <source>Trends – %1</source>
      <translation>Trends – %1</translation>
    </message>
    <message>
      <source>&amp;File</source>
      <translation>&amp;File</translation>
    </message>
    <message>
      <source>Save chart as &amp;picture …</source>
      <translation>Save chart as &amp;picture …</translation>
    </message>
    <message>
      <source>Save chart as P&amp;DF …</source>
      <translation>Save chart as P&amp;DF …</translation>
    </message>
    <message>
      <source>Save &amp;values as CSV …</source>
      <translation>Save &amp;values as CSV …</translation>
    </message>
    <message>
      <source>P&amp;rint …</source>
      <translation>P&amp;rint …</translation>
    </message>
    <message>
      <source>Printed</source>
      <translation>Printed</translation>
    </message>
    <message>
      <source>&amp;Quit</source>
      <translation>&amp;Quit</translation>
    </message>
    <message>
      <source>&amp;View</source>
      <translation>&amp;View</translation>
    </message>
    <message>
      <source>&amp;Save view as …</source>
      <translation>&amp;Save view as …</translation>
    </message>
    <message>
      <source>&amp;Open saved view</source>
      <translation>&amp;Open saved view</translation>
    </message>
    <message>
      <source>(no saved views)</source>
      <translation>(no saved views)</translation>
    </message>
    <message>
      <source>Save view to &amp;file …</source>
      <translation>Save view to &amp;file …</translation>
    </message>
    <message>
      <source>Save view to file</source>
      <translation>Save view to file</translation>
    </message>
    <message>
      <source>Views (*.view)</source>
      <translation>Views (*.view)</translation>
    </message>
    <message>
      <source>Open view &amp;file …</source>
      <translation>Open view &amp;file …</translation>
    </message>
    <message>
      <source>trend %1 "%2" (the store now names it "%3")</source>
      <translation>trend %1 "%2" (the store now names it "%3")</translation>
    </message>
    <message>
      <source>the shift it showed, which the store no longer holds</source>
      <translation>the shift it showed, which the store no longer holds</translation>
    </message>
    <message>
      <source>The view was loaded without %1.</source>
      <translation>The view was loaded without %1.</translation>
    </message>
    <message>
      <source> and </source>
      <translation> and </translation>
    </message>
    <message>
      <source>The view was saved on the store %1; the panel stays on %2.</source>
      <translation>The view was saved on the store %1; the panel stays on %2.</translation>
    </message>
    <message>
      <source>Trends – %1 – %2</source>
      <translation>Trends – %1 – %2</translation>
    </message>
    <message>
      <source>Shift change: the chart still shows %1, now shift %2 back.</source>
      <translation>Shift change: the chart still shows %1, now shift %2 back.</translation>
    </message>
    <message>
      <source>Shift change: the shown shift is no longer in the store.</source>
      <translation>Shift change: the shown shift is no longer in the store.</translation>
    </message>
    <message>
      <source>Shift change: the chart shows the new running shift %1.</source>
      <translation>Shift change: the chart shows the new running shift %1.</translation>
    </message>
    <message>
      <source>Not loaded</source>
      <translation>Not loaded</translation>
    </message>
    <message>
      <source>Load failed</source>
      <translation>Load failed</translation>
    </message>
    <message>
      <source>Loading</source>
      <translation>Loading</translation>
    </message>
    <message>
      <source>Paused</source>
      <translation>Paused</translation>
    </message>
    <message numerus="yes">
      <source>Nothing has been recorded for %n minute(s).</source>
      <translation>
        <numerusform>Nothing has been recorded for %n minute.</numerusform>
        <numerusform>Nothing has been recorded for %n minutes.</numerusform>
      </translation>
    </message>
    <message>
      <source>Live – no new data</source>
      <translation>Live – no new data</translation>
    </message>
    <message>
      <source>Live</source>
      <translation>Live</translation>
    </message>
    <message>
      <source>Pictures (*.png)</source>
      <translation>Pictures (*.png)</translation>
    </message>
    <message>
      <source>PDF documents (*.pdf)</source>
      <translation>PDF documents (*.pdf)</translation>
    </message>
    <message>
      <source>CSV files (*.csv)</source>
      <translation>CSV files (*.csv)</translation>
    </message>
    <message>
      <source>Save</source>
      <translation>Save</translation>
    </message>
    <message>
      <source>Save view</source>
      <translation>Save view</translation>
    </message>
    <message>
      <source>Name of the view:</source>
      <translation>Name of the view:</translation>
    </message>
    <message>
      <source>The view "%1" could not be saved in %2.</source>
      <translation>The view "%1" could not be saved in %2.</translation>
    </message>
    <message>
      <source>Saved the view "%1".</source>
      <translation>Saved the view "%1".</translation>
    </message>
    <message>
      <source>Open view file</source>
      <translation>Open view file</translation>
    </message>
    <message>
      <source>The range of trend %1 needs its "From" below its "To".</source>
      <translation>The range of trend %1 needs its "From" below its "To".</translation>
    </message>
    <message>
      <source>Load failed: %1</source>
      <translation>Load failed: %1</translation>
    </message>
  </context>
  <context>
    <name>SettingsPanel</name>
    <message>
      <source>Advanced settings</source>
      <translation>Advanced settings</translation>
    </message>
    <message>
      <source>Changes not applied yet</source>
      <translation>Changes not applied yet</translation>
    </message>
    <message>
      <source>Apply</source>
      <translation>Apply</translation>
    </message>
    <message>
      <source>Load the chart with these settings (Ctrl+Return)</source>
      <translation>Load the chart with these settings (Ctrl+Return)</translation>
    </message>
    <message>
      <source>Show</source>
      <translation>Show</translation>
    </message>
    <message>
      <source>One shift over the clock</source>
      <translation>One shift over the clock</translation>
    </message>
    <message>
      <source>One shift over the cycles</source>
      <translation>One shift over the cycles</translation>
    </message>
    <message>
      <source>The last hours</source>
      <translation>The last hours</translation>
    </message>
    <message>
      <source>The last cycles</source>
      <translation>The last cycles</translation>
    </message>
    <message>
      <source>Follow the recording</source>
      <translation>Follow the recording</translation>
    </message>
    <message>
      <source>New samples appear as the recorder writes them</source>
      <translation>New samples appear as the recorder writes them</translation>
    </message>
    <message>
      <source>Mode</source>
      <translation>Mode</translation>
    </message>
    <message>
      <source>Shift</source>
      <translation>Shift</translation>
    </message>
    <message>
      <source>Span</source>
      <translation>Span</translation>
    </message>
    <message>
      <source>Trends</source>
      <translation>Trends</translation>
    </message>
    <message>
      <source>Colour</source>
      <translation>Colour</translation>
    </message>
    <message>
      <source>From</source>
      <translation>From</translation>
    </message>
    <message>
      <source>To</source>
      <translation>To</translation>
    </message>
    <message>
      <source>Trend %1</source>
      <translation>Trend %1</translation>
    </message>
    <message>
      <source>Colour of trend %1</source>
      <translation>Colour of trend %1</translation>
    </message>
    <message>
      <source>Advanced</source>
      <translation>Advanced</translation>
    </message>
    <message>
      <source>Time axis follows</source>
      <translation>Time axis follows</translation>
    </message>
    <message>
      <source>Axis label divisor</source>
      <translation>Axis label divisor</translation>
    </message>
    <message>
      <source>Axis label pattern</source>
      <translation>Axis label pattern</translation>
    </message>
    <message>
      <source>Shifts looked back</source>
      <translation>Shifts looked back</translation>
    </message>
    <message>
      <source>Network</source>
      <translation>Network</translation>
    </message>
    <message>
      <source>Apply changes</source>
      <translation>Apply changes</translation>
    </message>
    <message>
      <source> h</source>
      <translation> h</translation>
    </message>
    <message>
      <source> cycles</source>
      <translation> cycles</translation>
    </message>
    <message>
      <source>Running shift</source>
      <translation>Running shift</translation>
    </message>
    <message>
      <source>Shift %1 back</source>
      <translation>Shift %1 back</translation>
    </message>
    <message>
      <source>%1 (running)</source>
      <translation>%1 (running)</translation>
    </message>
  </context>
  <context>
    <name>ShiftList</name>
    <message>
      <source>yyyy-MM-dd</source>
      <translation>yyyy-MM-dd</translation>
    </message>
    <message>
      <source>Shift %1</source>
      <translation>Shift %1</translation>
    </message>
  </context>
  <context>
    <name>vorel::ChartExport</name>
    <message>
      <source>%1 failed: %2 cannot be written (%3)</source>
      <translation>%1 failed: %2 cannot be written (%3)</translation>
    </message>
    <message>
      <source>yyyy-MM-dd HH:mm</source>
      <translation>yyyy-MM-dd HH:mm</translation>
    </message>
    <message>
      <source>Shifts: %1</source>
      <translation>Shifts: %1</translation>
    </message>
    <message>
      <source>Period: %1 to %2</source>
      <translation>Period: %1 to %2</translation>
    </message>
    <message>
      <source>Exported: %1</source>
      <translation>Exported: %1</translation>
    </message>
    <message>
      <source>%1, range %2 to %3</source>
      <translation>%1, range %2 to %3</translation>
    </message>
    <message>
      <source>Time</source>
      <translation>Time</translation>
    </message>
    <message>
      <source>Axis</source>
      <translation>Axis</translation>
    </message>
    <message>
      <source>Cycle</source>
      <translation>Cycle</translation>
    </message>
    <message>
      <source>%1 status</source>
      <translation>%1 status</translation>
    </message>
    <message>
      <source>%1 meaning</source>
      <translation>%1 meaning</translation>
    </message>
    <message>
      <source>CSV export</source>
      <translation>CSV export</translation>
    </message>
    <message>
      <source>valid</source>
      <translation>valid</translation>
    </message>
    <message>
      <source>value error</source>
      <translation>value error</translation>
    </message>
    <message>
      <source>row error</source>
      <translation>row error</translation>
    </message>
    <message>
      <source>shift start</source>
      <translation>shift start</translation>
    </message>
    <message>
      <source>unknown</source>
      <translation>unknown</translation>
    </message>
    <message>
      <source>yyyy-MM-dd</source>
      <translation>yyyy-MM-dd</translation>
    </message>
    <message>
      <source>PNG export</source>
      <translation>PNG export</translation>
    </message>
    <message>
      <source>Printing</source>
      <translation>Printing</translation>
    </message>
    <message>
      <source>the printer accepts nothing</source>
      <translation>the printer accepts nothing</translation>
    </message>
    <message>
      <source>cancelled</source>
      <translation>cancelled</translation>
    </message>
    <message>
      <source>PDF export</source>
      <translation>PDF export</translation>
    </message>
    <message>
      <source>folder or file not writable</source>
      <translation>folder or file not writable</translation>
    </message>
    <message>
      <source>writing stopped</source>
      <translation>writing stopped</translation>
    </message>
    <message>
      <source>the document could not be written whole (disk full?)</source>
      <translation>the document could not be written whole (disk full?)</translation>
    </message>
  </context>
  <context>
    <name>vorel::ChartTools</name>
    <message>
      <source>Drucken</source>
      <translation>Print</translation>
    </message>
    <message>
      <source>Zurück</source>
      <translation>Back</translation>
    </message>
    <message>
      <source>Gesamte Zeitspanne</source>
      <translation>Whole span</translation>
    </message>
    <message>
      <source>Werte als CSV exportieren …</source>
      <translation>Save values as CSV …</translation>
    </message>
    <message>
      <source>Werte als CSV exportieren</source>
      <translation>Save values as CSV</translation>
    </message>
    <message>
      <source>Bild als PNG speichern …</source>
      <translation>Save picture as PNG …</translation>
    </message>
    <message>
      <source>Bild als PNG speichern</source>
      <translation>Save picture as PNG</translation>
    </message>
    <message>
      <source>Als PDF exportieren …</source>
      <translation>Save as PDF …</translation>
    </message>
    <message>
      <source>Als PDF exportieren</source>
      <translation>Save as PDF</translation>
    </message>
    <message>
      <source>Drucken …</source>
      <translation>Print …</translation>
    </message>
  </context>
  <context>
    <name>vorel::TrendLegend</name>
    <message>
      <source>Wertfehler (57)</source>
      <translation>Value error (57)</translation>
    </message>
    <message>
      <source>Zeilenfehler (66)</source>
      <translation>Row error (66)</translation>
    </message>
    <message>
      <source>Schichtbeginn</source>
      <translation>Shift start</translation>
    </message>
    <message>
      <source>keine Daten</source>
      <translation>no data</translation>
    </message>
  </context>
  <context>
    <name>vorel::TrendReadout</name>
    <message>
      <source>Wertfehler 57</source>
      <translation>Value error 57</translation>
    </message>
    <message>
      <source>Zeilenfehler 66</source>
      <translation>Row error 66</translation>
    </message>
    <message>
      <source>Schichtbeginn %1</source>
      <translation>Shift start %1</translation>
    </message>
    <message>
      <source>Schichtbeginn</source>
      <translation>Shift start</translation>
    </message>
    <message>
      <source>Fehler %1</source>
      <translation>Error %1</translation>
    </message>
    <message>
      <source>keine Daten</source>
      <translation>no data</translation>
    </message>
  </context>
</TS>