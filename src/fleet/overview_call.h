// The overview call: every source of the overview in one answer, with its
// servers fetched in one run of the client, all at once.
#pragma once

#include <span>

#include "context/context.h"
#include "text/output.h"

namespace slots {

/// How long each transfer of the overview call's run may take: a server that
/// takes the connection and says nothing costs the call this long, and the
/// other sources nothing.
inline constexpr std::chrono::milliseconds kOverviewTransferLimit(1000);

/// Answers action=overview:
///   {"ok":true,"updated_epoch":N,"sources":[SOURCE,...]}
/// with one SOURCE for each configured server, then the typed address
/// (`url`) when there is one, then each listed session with slot data:
///   {"kind":"server","name":NAME,"mode":MODE,["reach":R,]"answer":ANSWER}
///   {"kind":"address","url":URL,"mode":MODE,["reach":R,]"answer":ANSWER}
///   {"kind":"session","name":NAME,"answer":ANSWER}
/// MODE is what the page asks of the source, `s.NAME` for a configured
/// server and `mode` for the address, and ANSWER the body of the one-source
/// call it stands for, exactly as that call answers (its error envelope
/// without the status line): "props" the props call, "quiet" the props call
/// with metrics=1, "slots" the slots call, "full" the slots call with
/// metrics=1, "router" the router call with the lists `m.NAME`, `q.NAME` and
/// `p.NAME` (the address: `models`, `quiet`, `props`) as its `models`,
/// `quiet` and `props`; any other or none is "props", which wakes nothing. A
/// session's ANSWER is its slots.json as the slots call relays it. An
/// ANSWER that would be no JSON is an error envelope saying so. R is "down"
/// when no connection could be made to what the call fetches first, and
/// "hung" when it took the connection but did not answer within
/// kOverviewTransferLimit. Every endpoint of every source is fetched in one
/// run of the client, at once. Writes exactly one complete response.
void handle_overview(const Context& ctx, text::Output& out);

/// A MODE of a server or the address: its word, the query of the one-source
/// call that answers it, and that call.
struct SourceMode {
  const char* word;
  const char* query;
  void (*handler)(const Context&, text::Output&);
};

/// Every MODE the overview answers, "props" (the default) first.
std::span<const SourceMode> source_modes();

}  // namespace slots
