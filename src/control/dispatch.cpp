/*
 * Turns a host's access to a member, by name or number, into a call of the matching typed
 * accessor. findMember looks the request up in two static tables, and the Member it returns
 * carries the kind and the indexed flag against which getProperty and putProperty check the call.
 * Both then switch on the DISPID and convert between Variant and the accessor's type. The tables
 * and the two switches hold the same DISPIDs as separate literals, so a change to one has to be
 * made in the others.
 */
#include "control/trend.h"
#include "platform/error.h"
#include "platform/text.h"

// The dispatch interface _Trend: members in slot order with their DISPIDs, reached by name or by
// DISPID. A conversion that fails here is a failed call to the host, as COM's argument coercion is.
namespace vorel {

namespace {
using T = Variant::Type;
using K = Trend::MemberKind;

// Each row gives slot, name, DISPID, kind, whether an index is needed, and value type. A readable
// and writable property takes two slot numbers, a method or write-only property one: Start at 2 is
// followed by 4, BildZeigen at 54 by 55 in the extension table. From Start on, the DISPIDs fall by
// one per row.
const std::vector<Trend::Member> kMembers = {
    {1, "Rahmen", 0x6003004A, K::Method, false, T::Empty},
    {2, "Start", 0x68030049, K::Property, false, T::Boolean},
    {4, "SchichtNummer", 0x68030048, K::Property, false, T::Int16},
    {6, "VorgabeSekTakt", 0x68030047, K::Property, false, T::Int32},
    {8, "VorgabeReferenzTakt", 0x68030046, K::Property, false, T::Int16},
    {10, "AufnahmeArt", 0x68030045, K::Property, false, T::Int16},
    {12, "AnzahlTrends", 0x68030044, K::Property, false, T::Int16},
    {14, "MaxSchichten", 0x68030043, K::Property, false, T::Int16},
    {16, "NetzwerkBezeichnung", 0x68030042, K::Property, false, T::String},
    {18, "TrendAktiv", 0x68030041, K::Property, true, T::Boolean},
    {20, "ScalaXAnzeigeFaktor", 0x68030040, K::Property, false, T::Int16},
    {22, "ScalaXAnzeigeFormat", 0x6803003F, K::Property, false, T::String},
    {24, "ScalaXAnfang", 0x6803003E, K::Property, false, T::Double},
    {26, "ScalaXBreite", 0x6803003D, K::Property, false, T::Double},
    {28, "FarbeHinterGrund", 0x6803003C, K::Property, false, T::Int32},
    {30, "FarbeGrafikHintergrund", 0x6803003B, K::Property, false, T::Int32},
    {32, "FarbeFehler", 0x6803003A, K::Property, false, T::Int32},
    {34, "FarbeHilfsLinien", 0x68030039, K::Property, false, T::Int32},
    {36, "FarbeScala", 0x68030038, K::Property, false, T::Int32},
    {38, "FarbeRandLinksOben", 0x68030037, K::Property, false, T::Int32},
    {40, "FarbeRandRechtsUnten", 0x68030036, K::Property, false, T::Int32},
    {42, "Farbe", 0x68030035, K::Property, true, T::Int32},
    {44, "ScalaMin", 0x68030034, K::Property, true, T::Double},
    {46, "ScalaMax", 0x68030033, K::Property, true, T::Double},
    {48, "SchichtwechselVonAussen", 0x68030032, K::Property, false, T::Boolean},
    {50, "BAnzeigen", 0x68030031, K::Property, false, T::Boolean},
    {52, "Beenden", 0x68030030, K::Property, false, T::Boolean},
    {54, "BildZeigen", 0x6803002F, K::WriteOnly, false, T::Boolean},
};

// Extensions after the control's own members, their DISPIDs counting on downwards.
const std::vector<Trend::Member> kExtensionMembers = {
    {55, "Mitlaufen", 0x6803002E, K::Property, false, T::Boolean},
    {57, "TrendName", 0x6803002D, K::Property, true, T::String},
    {59, "TrendEinheit", 0x6803002C, K::Property, true, T::String},
    {61, "MarkenStil", 0x6803002B, K::Property, false, T::Int16},
    {63, "ZeitachseDatum", 0x6803002A, K::Property, false, T::Boolean},
    {65, "SkalaTrend", 0x68030029, K::Property, false, T::Int16},
};

// A Boolean property keeps what was written: an integer 1 stays 1, as the 16-bit Boolean of the
// runtime does; Booleans and texts ("True") convert as usual.
Boolean storedBoolean(const Variant& v) {
  // The setters can tell such values apart: put_Start acts on anything but 0, put_Beenden only on
  // kTrue.
  return v.isNumeric() ? v.toInt16() : v.toBoolean();
}

// Makes the index fit the member: one that is missing where needed, or given where none belongs,
// raises an error. The range is not checked here, so an index out of range is passed on to the
// accessor. Members without an index get 0, which their cases in the switches do not use.
std::int16_t requireIndex(const Trend::Member& m, std::optional<std::int16_t> index) {
  if (m.indexed && !index) raiseError(err::kInvalidCall, "Argument not optional");
  if (!m.indexed && index) raiseError(err::kMemberNotSupported);
  return index.value_or(0);
}
}  // namespace

const std::vector<Trend::Member>& Trend::members() {
  return kMembers;
}

const std::vector<Trend::Member>& Trend::extensionMembers() {
  return kExtensionMembers;
}

// Compares names without regard to ASCII case, the control's own members before the extensions.
// The pointer returned points into a static table and so stays valid; nullptr means no such
// member.
const Trend::Member* Trend::findMember(std::string_view name) {
  for (const auto* table : {&kMembers, &kExtensionMembers})
    for (const Member& m : *table)
      if (equalsIgnoringAsciiCase(m.name, name)) return &m;
  return nullptr;
}

const Trend::Member* Trend::findMember(std::int32_t dispid) {
  for (const auto* table : {&kMembers, &kExtensionMembers})
    for (const Member& m : *table)
      if (m.dispid == dispid) return &m;
  return nullptr;
}

// Finds the member by name and hands over to the overload below, which checks kind and index.
Variant Trend::getProperty(std::string_view name, std::optional<std::int16_t> index) {
  const Member* m = findMember(name);
  // raiseError must not return, as m is dereferenced next.
  if (m == nullptr) raiseError(err::kMemberNotSupported);
  return getProperty(*m, index);
}

void Trend::putProperty(std::string_view name, const Variant& value, std::optional<std::int16_t> index) {
  const Member* m = findMember(name);
  if (m == nullptr) raiseError(err::kMemberNotSupported);
  putProperty(*m, value, index);
}

Variant Trend::getProperty(const Member& m, std::optional<std::int16_t> index) {
  // Refuses Rahmen, a method, and BildZeigen, which can only be written, so neither needs a case
  // below.
  if (m.kind != MemberKind::Property) raiseError(err::kMemberNotSupported);
  std::int16_t n = requireIndex(m, index);
  switch (m.dispid) {
    case 0x68030049:
      return Variant::fromBoolean(get_Start());
    case 0x68030048:
      return Variant(get_SchichtNummer());
    case 0x68030047:
      return Variant(get_VorgabeSekTakt());
    case 0x68030046:
      return Variant(get_VorgabeReferenzTakt());
    case 0x68030045:
      return Variant(get_AufnahmeArt());
    case 0x68030044:
      return Variant(get_AnzahlTrends());
    case 0x68030043:
      return Variant(get_MaxSchichten());
    case 0x68030042:
      return Variant(get_NetzwerkBezeichnung());
    case 0x68030041:
      // Only rows marked as indexed pass n on; requireIndex has made sure that the caller gave it.
      return Variant::fromBoolean(get_TrendAktiv(n));
    case 0x68030040:
      return Variant(get_ScalaXAnzeigeFaktor());
    case 0x6803003F:
      return Variant(get_ScalaXAnzeigeFormat());
    case 0x6803003E:
      return Variant(get_ScalaXAnfang());
    case 0x6803003D:
      return Variant(get_ScalaXBreite());
    case 0x6803003C:
      return Variant(get_FarbeHinterGrund());
    case 0x6803003B:
      return Variant(get_FarbeGrafikHintergrund());
    case 0x6803003A:
      return Variant(get_FarbeFehler());
    case 0x68030039:
      return Variant(get_FarbeHilfsLinien());
    case 0x68030038:
      return Variant(get_FarbeScala());
    case 0x68030037:
      return Variant(get_FarbeRandLinksOben());
    case 0x68030036:
      return Variant(get_FarbeRandRechtsUnten());
    case 0x68030035:
      return Variant(get_Farbe(n));
    case 0x68030034:
      return Variant(get_ScalaMin(n));
    case 0x68030033:
      return Variant(get_ScalaMax(n));
    case 0x68030032:
      return Variant::fromBoolean(get_SchichtwechselVonAussen());
    case 0x68030031:
      return Variant::fromBoolean(get_BAnzeigen());
    case 0x68030030:
      return Variant::fromBoolean(get_Beenden());
    case 0x6803002E:
      return Variant::fromBoolean(get_Mitlaufen());
    case 0x6803002D:
      return Variant(get_TrendName(n));
    case 0x6803002C:
      return Variant(get_TrendEinheit(n));
    case 0x6803002B:
      return Variant(get_MarkenStil());
    case 0x6803002A:
      return Variant::fromBoolean(get_ZeitachseDatum());
    case 0x68030029:
      return Variant(get_SkalaTrend());
    default:
      // Each readable row of the tables has a case above, so this is met only by a Member with
      // another DISPID, such as a new row whose case was not added.
      raiseError(err::kMemberNotSupported);
  }
}

void Trend::putProperty(const Member& m, const Variant& v, std::optional<std::int16_t> index) {
  // Refuses methods only, so that write-only members get through where getProperty stops them.
  if (m.kind == MemberKind::Method) raiseError(err::kMemberNotSupported);
  // A missing index is reported before the value is converted: writing Farbe without one, with a
  // text that is no number, raises the missing argument error.
  std::int16_t n = requireIndex(m, index);
  switch (m.dispid) {
    case 0x68030049:
      // Each setter returns void, so returning its call ends the case without a break.
      return put_Start(storedBoolean(v));
    case 0x68030048:
      // The conversion runs before the setter is entered: if it fails, the error leaves from here,
      // outside the setter's Handler, and the stored value stays as it was.
      return put_SchichtNummer(v.toInt16());
    case 0x68030047:
      return put_VorgabeSekTakt(v.toInt32());
    case 0x68030046:
      return put_VorgabeReferenzTakt(v.toInt16());
    case 0x68030045:
      return put_AufnahmeArt(v.toInt16());
    case 0x68030044:
      return put_AnzahlTrends(v.toInt16());
    case 0x68030043:
      return put_MaxSchichten(v.toInt16());
    case 0x68030042:
      return put_NetzwerkBezeichnung(v.toString());
    case 0x68030041:
      return put_TrendAktiv(n, storedBoolean(v));
    case 0x68030040:
      return put_ScalaXAnzeigeFaktor(v.toInt16());
    case 0x6803003F:
      return put_ScalaXAnzeigeFormat(v.toString());
    case 0x6803003E:
      return put_ScalaXAnfang(v.toDouble());
    case 0x6803003D:
      return put_ScalaXBreite(v.toDouble());
    case 0x6803003C:
      return put_FarbeHinterGrund(v.toInt32());
    case 0x6803003B:
      return put_FarbeGrafikHintergrund(v.toInt32());
    case 0x6803003A:
      return put_FarbeFehler(v.toInt32());
    case 0x68030039:
      return put_FarbeHilfsLinien(v.toInt32());
    case 0x68030038:
      return put_FarbeScala(v.toInt32());
    case 0x68030037:
      return put_FarbeRandLinksOben(v.toInt32());
    case 0x68030036:
      return put_FarbeRandRechtsUnten(v.toInt32());
    case 0x68030035:
      return put_Farbe(n, v.toInt32());
    case 0x68030034:
      // The limits arrive one at a time, and nothing here compares them, so a host can write them
      // in either order.
      return put_ScalaMin(n, v.toDouble());
    case 0x68030033:
      return put_ScalaMax(n, v.toDouble());
    case 0x68030032:
      return put_SchichtwechselVonAussen(storedBoolean(v));
    case 0x68030031:
      return put_BAnzeigen(storedBoolean(v));
    case 0x68030030:
      return put_Beenden(storedBoolean(v));
    case 0x6803002F:
      // The setter ignores the value, but one that cannot be converted still fails the call and
      // draws nothing.
      return put_BildZeigen(storedBoolean(v));
    case 0x6803002E:
      return put_Mitlaufen(storedBoolean(v));
    case 0x6803002D:
      return put_TrendName(n, v.toString());
    case 0x6803002C:
      return put_TrendEinheit(n, v.toString());
    case 0x6803002B:
      return put_MarkenStil(v.toInt16());
    case 0x6803002A:
      return put_ZeitachseDatum(storedBoolean(v));
    case 0x68030029:
      return put_SkalaTrend(v.toInt16());
    default:
      raiseError(err::kMemberNotSupported);
  }
}

}  // namespace vorel
