// Gateway_Limits: how much the server keeps and spends of what comes from outside (upstream
// answers, pictures, registrations, the test controls' log), named once; docs/reliability.md
// says what each gives the user.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Gateway_Limits {

// An upstream answer is read up to this size; a larger one is a failed attempt. It is also the
// largest picture file decoded.
constexpr std::size_t Upstream_Body_Bytes = 4u << 20;

// Upstream pictures: no picture the gateway asks for is larger than 1268 pixels a side, so a
// header that announces more than this is refused before anything is decoded.
constexpr int Picture_Side = 2048;

// What the gateway keeps of the upstream's answers, in memory and on disk. A file counts at
// least the block the file system gives it.
constexpr std::size_t Memory_Cache_Bytes = 8u << 20;
constexpr std::size_t Disk_Cache_Bytes = 64u << 20;
constexpr std::size_t Disk_Block_Bytes = 4096;
// Entries of a forecast series kept (16 days of hours is 384).
constexpr std::size_t Series_Entries = 400;

// Weather answers of the present minute (per city, kind and language), in bytes over all.
constexpr std::size_t Answer_Cache_Bytes = 16u << 20;

// Badge registrations: one per serial, at most this many (the oldest goes), with fields of at
// most these lengths (longer ones are refused).
constexpr std::size_t Registrations = 10000;
constexpr std::size_t Registration_Serial = 128;
constexpr std::size_t Registration_Token = 512;
constexpr std::size_t Registration_Short = 16;  // city, units, lang

// The test controls' request log, in bytes of its lines (the oldest go).
constexpr std::size_t Request_Log_Bytes = 8u << 20;

// With --source auto, synthetic weather asks the upstream again this often (server clock).
constexpr std::int64_t Auto_Probe_Seconds = 300;
// The upstream: an unreachable source is left alone for a backoff that starts here and doubles
// up to the longest, no longer than the probes' period so that each probe asks; a 429's
// Retry-After is honoured up to an hour.
constexpr std::int64_t Unreachable_First_Seconds = 10;
constexpr std::int64_t Unreachable_Longest_Seconds = Auto_Probe_Seconds;
constexpr std::int64_t Retry_After_Longest_Seconds = 3600;
// Pictures stop spending the day's budget when only this share of it is left, so that weather
// keeps it.
constexpr long Weather_Reserve_Divisor = 5;

// The geocoder (places beyond the city table): places of one search answer, places known by
// their code (the oldest go), search answers kept and for how long, the bytes of a search text
// sent and of a name, region or zone kept.
constexpr std::size_t Geocoder_Results = 20;
constexpr std::size_t Geocoder_Places = 10000;
constexpr std::size_t Geocoder_Searches = 1000;
constexpr std::int64_t Geocoder_Fresh_Seconds = 7 * 86400;
constexpr std::size_t Geocoder_Text = 100;
constexpr std::size_t Geocoder_Field = 120;

}  // namespace Gateway_Limits
