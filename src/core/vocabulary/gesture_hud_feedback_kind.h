/*
 * Lists the feedback kinds as a scoped enum and repeats them, in declaration order, in an
 * EnumCases specialisation that code can loop over.
 */
#pragma once

#include <array>

#include "core/base/enum_cases.h"

namespace mistvale {

// The indication the air-gesture pill shows; `hidden` stands for none.
enum class GestureHUDFeedbackKind {
  hidden,
  handReady,
  windGust,
  snowFrozen,
  snowResumed,
  blizzardBurst,
  peaceFireworksAurora,
  heartSnowRain,
  snowballAim,
  snowballToss,
  frostWipe,
  holidayBurst,
};

template <>
struct EnumCases<GestureHUDFeedbackKind> {
  // The list is written by hand and the array takes its length, twelve, from the initialisers. A
  // new enumerator compiles without being added here, but a loop over `values` would then skip it.
  static constexpr std::array values{GestureHUDFeedbackKind::hidden,
                                     GestureHUDFeedbackKind::handReady,
                                     GestureHUDFeedbackKind::windGust,
                                     GestureHUDFeedbackKind::snowFrozen,
                                     GestureHUDFeedbackKind::snowResumed,
                                     GestureHUDFeedbackKind::blizzardBurst,
                                     GestureHUDFeedbackKind::peaceFireworksAurora,
                                     GestureHUDFeedbackKind::heartSnowRain,
                                     GestureHUDFeedbackKind::snowballAim,
                                     GestureHUDFeedbackKind::snowballToss,
                                     GestureHUDFeedbackKind::frostWipe,
                                     GestureHUDFeedbackKind::holidayBurst};
};

}  // namespace mistvale
