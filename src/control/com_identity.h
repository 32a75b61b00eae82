/*
 * Compile-time constants for the type library, the control class, its dispatch and event
 * interfaces and the record types; nothing is computed here. Being inline, they can be included in
 * several source files without duplicate definitions.
 */
#pragma once

// The COM identity of the library and the control, kept as data for hosts that register it.
namespace vorel::com {

inline constexpr const char* kTypeLibraryName = "VorelTrend";
inline constexpr const char* kTypeLibraryGuid = "{B19513F8-0311-11D5-AC40-0010A4096970}";
inline constexpr int kTypeLibraryMajor = 6;
inline constexpr int kTypeLibraryMinor = 1;
inline constexpr int kTypeLibraryLcid = 1033;
inline constexpr const char* kTypeLibraryHelp = "VorelTrend";
inline constexpr const char* kControlClassName = "Trend";
inline constexpr const char* kControlClsid = "{3859FB78-0312-11D5-AC40-0010A4096970}";
inline constexpr const char* kDispatchInterfaceName = "_Trend";
inline constexpr const char* kDispatchInterfaceIid = "{B4A348E0-0893-11D5-AC49-0010A4096970}";
inline constexpr const char* kEventInterfaceName = "__Trend";
inline constexpr const char* kEventInterfaceIid = "{B4A348E1-0893-11D5-AC49-0010A4096970}";
inline constexpr const char* kEventName = "NeuEinlesen";
inline constexpr int kEventDispid = 1;
inline constexpr const char* kRecordTpropertyGuid = "{0C008531-07E5-11D5-AC48-0010A4096970}";
inline constexpr const char* kRecordTrendvorgabenGuid = "{8197A632-031F-11D5-AC40-0010A4096970}";
// Counts slots, not names: one method, 26 properties with a getter and a setter each, and one
// write-only property give 1 + 52 + 1 = 54. The extension members start at slot 55 and stay
// outside.
inline constexpr int kDispatchMemberCount = 54;

}  // namespace vorel::com
