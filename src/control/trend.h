#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/sample_store.h"
#include "platform/boolean.h"
#include "platform/components.h"
#include "platform/controls.h"
#include "platform/fixed_array.h"
#include "platform/host.h"
#include "platform/surface.h"
#include "platform/variant.h"

namespace vorel {

class Handler;

// The scalar settings of the control.
struct tproperty {
  std::int16_t SchichtNummer = 0;
  std::int32_t VorgabeSekTakt = 0;
  std::int16_t VorgabeReferenzTakt = 0;
  std::int16_t AufnahmeArt = 0;
  std::int16_t AnzahlTrends = 0;
  std::int16_t MaxSchichten = 0;
  std::string NetzwerkBezeichnung;
  Boolean Start = kFalse;
  Boolean Beenden = kFalse;
  FixedArray<Boolean, 1, 5> TrendAktiv;
  Boolean BildAnzeigen = kFalse;
  Boolean SchichtwechselVonAussen = kFalse;
  std::int16_t ScalaXAnzeigeFaktor = 0;
  std::string ScalaXAnzeigeFormat;
  double ScalaXAnfang = 0.0;
  double ScalaXBreite = 0.0;
  std::int32_t FarbeHinterGrund = 0;
  std::int32_t FarbeGrafikHintergrund = 0;
  std::int32_t FarbeFehler = 0;
  std::int32_t FarbeHilfsLinien = 0;
  std::int32_t FarbeScala = 0;
  std::int32_t FarbeRandLinksOben = 0;
  std::int32_t FarbeRandRechtsUnten = 0;
};

// The settings of one trend.
struct trendvorgaben {
  std::int32_t Farbe = 0;
  double ScalaMin = 0.0;
  double ScalaMax = 0.0;
};

// One reduced point of a trend curve.
struct Punkt {
  double X = 0.0;
  double Y = 0.0;
  std::int32_t YMin = 0;
  std::int32_t YMax = 0;
  std::int16_t Status = 0;
};

struct CounterPair {
  std::int32_t Anfang = 0;
  std::int32_t Ende = 0;
};

// Per-trend entry ranges: Von(1..5), then Bis(1..5).
struct Bereich {
  FixedArray<std::int32_t, 1, 5> Von;
  FixedArray<std::int32_t, 1, 5> Bis;
};

enum class ButtonId { ZoomPlus, ZoomMinus, Links, Rechts, Aktualisieren };

// The chart control. Hosts create it, size it, write and read its properties (typed or through
// the dispatch interface), forward child-control events, and listen to its event through Host.
// The state below is public so that hosts can show it and tests can inspect it; hosts change the
// control only through its interface.
class Trend {
 public:
  // The form as designed: its size in twips, and the resolution class it was laid out for.
  static constexpr float kDesignBreite = 11835.0f, kDesignHoehe = 7260.0f;
  static constexpr std::int16_t kDesignAufloesung = 1280;

  explicit Trend(Host& host);
  ~Trend();
  Trend(const Trend&) = delete;
  Trend& operator=(const Trend&) = delete;

  Host& host() { return host_; }

  // ---- Life cycle, run by the host.
  void UserControl_Initialize();
  void UserControl_Resize();
  void UserControl_Terminate();
  // Sets the control's size in twips and lays it out.
  void setSize(float width, float height);
  float width() const { return width_; }
  float height() const { return height_; }

  // ---- The dispatch interface _Trend, typed.
  void put_Start(Boolean v);
  Boolean get_Start();
  void put_SchichtNummer(std::int16_t v);
  std::int16_t get_SchichtNummer();
  void put_VorgabeSekTakt(std::int32_t v);
  std::int32_t get_VorgabeSekTakt();
  void put_VorgabeReferenzTakt(std::int16_t v);
  std::int16_t get_VorgabeReferenzTakt();
  void put_AufnahmeArt(std::int16_t v);
  std::int16_t get_AufnahmeArt();
  void put_AnzahlTrends(std::int16_t v);
  std::int16_t get_AnzahlTrends();
  void put_MaxSchichten(std::int16_t v);
  std::int16_t get_MaxSchichten();
  void put_NetzwerkBezeichnung(const std::string& v);
  std::string get_NetzwerkBezeichnung();
  void put_TrendAktiv(std::int16_t Nummer, Boolean v);
  Boolean get_TrendAktiv(std::int16_t Nummer);
  void put_ScalaXAnzeigeFaktor(std::int16_t v);
  std::int16_t get_ScalaXAnzeigeFaktor();
  void put_ScalaXAnzeigeFormat(const std::string& v);
  std::string get_ScalaXAnzeigeFormat();
  void put_ScalaXAnfang(double v);
  double get_ScalaXAnfang();
  void put_ScalaXBreite(double v);
  double get_ScalaXBreite();
  void put_FarbeHinterGrund(std::int32_t v);
  std::int32_t get_FarbeHinterGrund();
  void put_FarbeGrafikHintergrund(std::int32_t v);
  std::int32_t get_FarbeGrafikHintergrund();
  void put_FarbeFehler(std::int32_t v);
  std::int32_t get_FarbeFehler();
  void put_FarbeHilfsLinien(std::int32_t v);
  std::int32_t get_FarbeHilfsLinien();
  void put_FarbeScala(std::int32_t v);
  std::int32_t get_FarbeScala();
  void put_FarbeRandLinksOben(std::int32_t v);
  std::int32_t get_FarbeRandLinksOben();
  void put_FarbeRandRechtsUnten(std::int32_t v);
  std::int32_t get_FarbeRandRechtsUnten();
  void put_Farbe(std::int16_t Nummer, std::int32_t v);
  std::int32_t get_Farbe(std::int16_t Nummer);
  void put_ScalaMin(std::int16_t Nummer, double v);
  double get_ScalaMin(std::int16_t Nummer);
  void put_ScalaMax(std::int16_t Nummer, double v);
  double get_ScalaMax(std::int16_t Nummer);
  void put_SchichtwechselVonAussen(Boolean v);
  Boolean get_SchichtwechselVonAussen();
  void put_BAnzeigen(Boolean v);
  Boolean get_BAnzeigen();
  void put_Beenden(Boolean v);
  Boolean get_Beenden();
  void put_BildZeigen(Boolean v);
  void Rahmen(Variant& X1, Variant& Y1, Variant& X2, std::int16_t& Y2, std::int32_t& Farbe1,
              std::int32_t& Farbe2);
  // Extension, off by default: the chart of the running shift follows new rows of the store.
  void put_Mitlaufen(Boolean v);
  Boolean get_Mitlaufen();
  // Extensions after the control's own members: each trend's name and unit, for legends and exports.
  // Only stored; nothing the control draws depends on them.
  void put_TrendName(std::int16_t Nummer, const std::string& v);
  std::string get_TrendName(std::int16_t Nummer);
  void put_TrendEinheit(std::int16_t Nummer, const std::string& v);
  std::string get_TrendEinheit(std::int16_t Nummer);
  // Extensions for a chart read at a glance; each is off at 0 / False and then changes nothing.
  // MarkenStil: 0 the status marks as the control draws them, 1 marks that explain themselves
  // with hatched bands, 2 the same with tinted bands.
  void put_MarkenStil(std::int16_t v);
  std::int16_t get_MarkenStil();
  // ZeitachseDatum: the time labels carry the date where the window crosses midnight; the rolling
  // view labels clock times (mode 3) or counter readings (mode 4).
  void put_ZeitachseDatum(Boolean v);
  Boolean get_ZeitachseDatum();
  // SkalaTrend: 1 to 5 labels the value axis with that trend's range, unit and colour; 0 keeps the
  // reference trend. A write relabels a shown chart at once.
  void put_SkalaTrend(std::int16_t v);
  std::int16_t get_SkalaTrend();

  // ---- The dispatch interface by name or DISPID. Values are converted to the member's type; a
  // value that cannot be converted, an unknown member or a missing index is a failed call to the
  // host (RuntimeError), never a report.
  enum class MemberKind { Method, Property, WriteOnly };
  struct Member {
    int slot;  // first slot in the interface
    const char* name;
    std::int32_t dispid;
    MemberKind kind;
    bool indexed;
    Variant::Type type;
  };
  static const std::vector<Member>& members();
  // Members added after the control's own interface, in slot order; findMember finds them too.
  static const std::vector<Member>& extensionMembers();
  static const Member* findMember(std::string_view name);  // case-insensitive, as dispatch names are
  static const Member* findMember(std::int32_t dispid);
  Variant getProperty(const Member& member, std::optional<std::int16_t> index = std::nullopt);
  void putProperty(const Member& member, const Variant& value,
                   std::optional<std::int16_t> index = std::nullopt);
  Variant getProperty(std::string_view name, std::optional<std::int16_t> index = std::nullopt);
  void putProperty(std::string_view name, const Variant& value,
                   std::optional<std::int16_t> index = std::nullopt);

  // ---- Events of the child controls, delivered by the host.
  void ZoomPlus_Click();
  void ZoomMinus_Click();
  void Links_Click();
  void Rechts_Click();
  void Aktualisieren_Click();
  void Grafik_MouseUp(std::int16_t button, std::int16_t shift, float x, float y);
  // A click as on screen: a disabled or hidden button ignores it.
  void click(ButtonId id);
  // A mouse release as on screen: ignored while Grafik is hidden.
  void mouseUp(float x, float y);

  // ---- Child controls and surfaces.
  Surface& surface() { return surface_; }  // the control's own drawing surface
  const Surface& surface() const { return surface_; }
  PictureBox Grafik{"Grafik"};
  CommandButton ZoomPlus{"ZoomPlus"};
  CommandButton ZoomMinus{"ZoomMinus"};
  CommandButton Links{"Links"};
  CommandButton Rechts{"Rechts"};
  CommandButton Aktualisieren{"Aktualisieren"};
  FixedArray<ScaleLabel, 0, 4> ScalaLinks;
  FixedArray<ScaleLabel, 0, 4> ScalaUnten;
  CommandButton& button(ButtonId id);
  std::uint32_t backColor() const { return surface_.backColor(); }
  // True while a procedure of the control is running (a host must not destroy it then).
  bool busy() const { return busyDepth_ > 0; }

  // ---- Instance state.
  // The host's settings, as the properties read and write them.
  tproperty Eigenschaften;
  // Per trend: active, colour and value range.
  FixedArray<trendvorgaben, 1, 5> Vorgabe;
  FixedArray<std::string, 1, 5> TrendNamen;      // extension TrendName
  FixedArray<std::string, 1, 5> TrendEinheiten;  // extension TrendEinheit
  // The control library's file name without extension; names the button pictures.
  std::string OCXName;
  // Network, shift number and "t!" of the subscribed shift: the start of its item names.
  std::string ItemPraefix;
  SampleStore Daten;  // Kapazitaet is Daten.Kapazitaet()
  // Per trend: the entry the next sample goes to while a reload runs, the last entry after it.
  FixedArray<std::int32_t, 1, 5> Zeiger;
  // Modes 3 and 4: how many shifts older than SchichtNummer the reload took in.
  std::int16_t SchichtenZurueck = 0;
  // Modes 3 and 4: the span of the shifts taken in, in seconds (mode 3) or cycles (mode 4).
  std::int32_t Summe = 0;
  // The time-axis position, in seconds, at which the shift being parsed begins.
  std::int32_t SekundenVersatz = 0;
  // Per trend: the cycle-axis position at which the shift being parsed begins.
  FixedArray<std::int32_t, 1, 5> TaktVersatz;
  // A running reload is to stop: set by the shift-change handler, cleared by the reload.
  Boolean Abbruch = kFalse;
  // Long work (a reload, a plot) stops at its next check once this holds.
  bool abortRequested() const { return Abbruch != 0 || Eigenschaften.Beenden != 0; }
  // The next shift-change notification only clears this flag (the one right after subscribing).
  Boolean EreignisIgnorieren = kFalse;
  // The latest item request failed, its retry included.
  Boolean AnfrageFehler = kFalse;
  // Per shift entry: the reply to the shift's header range t!A1-F12.
  FixedArray<Variant, 1, 28> Kopfdaten;
  // The latest reply to a data-row request (one row or a block of 500).
  Variant Antwort;
  // Per shift entry: the shift's begin and end; the zero date marks a shift not loaded.
  FixedArray<double, 1, 28> SchichtBeginn;
  FixedArray<double, 1, 28> SchichtEnde;
  // TaktStand(t, n): trend 1..5 by shift entry 1..28; index errors raise 9.
  CounterPair& TaktStand(int t, int n);
  const CounterPair& TaktStand(int t, int n) const;
  // Positions of day, month and year in the current date format, and its number of year digits.
  std::int16_t PosTag = 0, PosMonat = 0, PosJahr = 0, JahrLaenge = 0;
  // The long-lived instance whose notifications report shift changes.
  std::shared_ptr<Datenquelle> DCSSchichtwechsel;
  // DCSSchichtwechsel holds an active subscription.
  Boolean Angemeldet = kFalse;
  // The instance of the item request in progress; released after each read.
  std::shared_ptr<Datenquelle> Abfrage;
  // Per trend: the last point plotted, carried into the next plotting call.
  FixedArray<Punkt, 1, 5> LetzterPunkt;
  // Per trend: the position where the next error band starts.
  FixedArray<double, 1, 5> Fehlerbeginn;
  // The range of store entries the next redraw plots.
  Bereich ZeichenBereich;
  // A zoom mode is selected: the next click into the chart zooms in or out.
  Boolean ZoomPlusAktiv = kFalse;
  Boolean ZoomMinusAktiv = kFalse;
  // The refresh button started the running reload: it keeps the visible window.
  Boolean AktualisierenGedrueckt = kFalse;
  // Extension state of live following: on or off.
  Boolean Mitlaufen = kFalse;
  std::shared_ptr<Datenquelle> DCSMitlaufen;  // watches the last row number (B9) of the followed shift
  // Extension state of the chart read at a glance (MarkenStil, ZeitachseDatum, SkalaTrend).
  std::int16_t MarkenStil = 0;
  Boolean ZeitachseDatum = kFalse;
  std::int16_t SkalaTrend = 0;

  // ---- Procedures of the control (internal; public for tests).
  // Data acquisition.
  void NeuEinlesen();
  Variant HoleDaten(const std::string& Item, std::int16_t LeseParameter);
  void DatenInFeld(const Variant& Antwort, std::int16_t Schicht, Boolean ErsterBlock);
  void DCSSchichtwechsel_OnNewData();
  // Live following: the watch of B9 reports a change; the update runs once the control is idle.
  void DCSMitlaufen_OnNewData();
  void MitlaufenAktualisieren();
  void DatensatzDimensionierung(std::int16_t Trend);
  void ZeitFormat(const std::string& Format);
  double ZeitpunktBilden(const std::string& Zeit, const std::string& Datum);
  // Chart.
  void BildAnzeigen();
  // The value labels ScalaLinks(0..4) for the scale trend (the reference trend unless SkalaTrend
  // names another).
  void WertLabelsSetzen(Handler& h);
  void DatenAnzeigen(const Bereich& bereich, std::int16_t Schicht, Boolean Abschluss);
  // Navigation.
  void TastenSperren();
  void TastenBerechnen();
  void TastenErlauben();
  void DatenZeigen();

  // Lets the host process pending messages; other handlers of this control may run nested.
  void DoEvents();
  void messageBox(const std::string& text) { host_.messageBox(text); }

  // ---- Subsystem internals. Each subsystem's folder defines its state and how it is made and
  // freed, so that the control names no subsystem header.
  struct AcquisitionState;
  struct ChartState;
  struct LiveState;  // live following
  struct StateDeleter {
    void operator()(AcquisitionState* state) const;
    void operator()(ChartState* state) const;
    void operator()(LiveState* state) const;
  };
  template <class State>
  using StatePtr = std::unique_ptr<State, StateDeleter>;
  static StatePtr<AcquisitionState> makeAcquisitionState();
  static StatePtr<ChartState> makeChartState();
  static StatePtr<LiveState> makeLiveState();
  StatePtr<AcquisitionState> acquisition_;
  StatePtr<ChartState> chart_;
  StatePtr<LiveState> live_;
  // Termination's part in data acquisition: the shift-change subscription and live following end.
  void endDataSources(Handler& h);
  // Runs an update that waited for the control to become idle.
  void catchUpLive();

 private:
  // The host the control is placed on: messages, message boxes, events, pictures.
  Host& host_;
  // The control's own drawing surface, under Grafik's raster.
  Surface surface_;
  // The control's size in twips, as the host last set it.
  float width_ = kDesignBreite;
  float height_ = kDesignHoehe;
  // Procedures of the control running now, nested ones counted.
  int busyDepth_ = 0;
  // TaktStand's cells: trend-major, 28 shift entries per trend.
  FixedArray<CounterPair, 0, 5 * 28 - 1> taktStand_;
  friend class BusyScope;
};

// Marks the control busy for the lifetime of the scope.
class BusyScope {
 public:
  explicit BusyScope(Trend& t) : trend_(t) { ++trend_.busyDepth_; }
  // An update of live following that arrived meanwhile runs once nothing else does.
  ~BusyScope() {
    if (--trend_.busyDepth_ == 0) trend_.catchUpLive();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Trend& trend_;
};

}  // namespace vorel
