// The benchmark families of this program, registered by main().
#pragma once

namespace vorn::bench {

// decodeVORNString and ParsedCommand against copying the same text.
void registerTokenizerBenchmarks();
// Whole Korvel events through callback(), loaded from the built library.
void registerKorvelBenchmarks();
// alarmAll over growing alarm groups.
void registerAlarmBenchmarks();
// panel-host reading facility files of growing length.
void registerFacilityBenchmarks();
// panel-host serve answering a GET on a kept connection and on a new one.
void registerServeBenchmarks();

}  // namespace vorn::bench
