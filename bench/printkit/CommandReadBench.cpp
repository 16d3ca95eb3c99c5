// Response readers of the printer command library on answers from 10 KB to
// 10 MB. Each shape grows one part of an otherwise ordinary answer: a list
// naming one paper type again and again (up to the longest list a reader
// hands out), many dependent elements, many root attributes, many status
// detail items. The counter ns/byte must not grow with the size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "printkit/vesk/Vesk.h"

namespace {

// Stops inside the opening cmd tag, after the second namespace declaration and without a closing
// bracket. That lets a caller append more root attributes, each beginning with its own space,
// before the builder's next literal supplies the ">".
const char kRoot[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd xmlns:oxel=\"" VESK_NS_COMMON_2008
                     "\" xmlns:zun=\"" VESK_NS_VENDOR_2008 "\"";

// Each argument lands in a different place: rootAttributes inside the cmd tag, typeList as the
// text of papertype, body as further elements at the end of param_set. The text is inserted
// unescaped, so it must already be valid XML there. The fixed dependent elements name
// "stationery", so typeList should contain it.
std::string capability(const std::string& rootAttributes, const std::string& typeList, const std::string& body) {
  return std::string(kRoot) + rootAttributes +
         "><oxel:contents><oxel:operation>GetCapabilityResponse</oxel:operation>"
         "<oxel:param_set servicetype=\"print\"><oxel:response>OK</oxel:response>"
         "<oxel:papersize>iso_a4_210x297mm,na_index-4x6_4x6in</oxel:papersize>"
         "<oxel:papertype>" + typeList + "</oxel:papertype>"
         "<oxel:stapleside>longside</oxel:stapleside>"
         "<oxel:borderlessprint papertype=\"stationery\">OFF,ON</oxel:borderlessprint>"
         "<oxel:printcolormode papertype=\"stationery\">color,monochrome</oxel:printcolormode>"
         "<oxel:duplexprint papertype=\"stationery\">OFF,ON</oxel:duplexprint>"
         "<oxel:availableinputbin papertype=\"stationery\">inputbin_p1</oxel:availableinputbin>"
         "<oxel:available_printquality_dependent>printcolormode,borderlessprint</oxel:available_printquality_dependent>"
         "<oxel:available_printquality printcolormode=\"color\" borderlessprint=\"OFF\">best,normal</oxel:available_printquality>"
         "<oxel:printarea_border papersize=\"iso_a4_210x297mm\">4960,7016</oxel:printarea_border>"
         "<oxel:margin_border papersize=\"iso_a4_210x297mm\">42,42,42,42</oxel:margin_border>" +
         body + "</oxel:param_set></oxel:contents></cmd>";
}

// Here items goes inside status_detail_list, so it must consist of whole item elements, while
// rootAttributes extends the cmd tag as in capability.
std::string status(const std::string& rootAttributes, const std::string& items) {
  return std::string(kRoot) + rootAttributes +
         "><oxel:contents><oxel:operation>GetStatusResponse</oxel:operation>"
         "<oxel:param_set servicetype=\"print\"><oxel:response>OK</oxel:response>"
         "<oxel:status>stopped</oxel:status><oxel:status_detail>MediaEmpty</oxel:status_detail>"
         "<oxel:jobstatus><oxel:jobID>J0000042</oxel:jobID><oxel:jobprogress>stopped</oxel:jobprogress></oxel:jobstatus>"
         "<oxel:currentpapertype physicalinputbin=\"inputbin_p1\">photographic</oxel:currentpapertype>"
         "<oxel:currentpapersize physicalinputbin=\"inputbin_p1\">na_index-4x6_4x6in</oxel:currentpapersize>"
         "<oxel:status_detail_list>" + items + "</oxel:status_detail_list>"
         "<oxel:marker_info><oxel:ink><oxel:model>T01</oxel:model><oxel:color>Black</oxel:color>"
         "<oxel:icon>none</oxel:icon><oxel:level>80</oxel:level><oxel:order>0</oxel:order><zun:tca>AC</zun:tca>"
         "</oxel:ink></oxel:marker_info>"
         "<oxel:battery_info><oxel:icon>warning</oxel:icon><oxel:level>35</oxel:level></oxel:battery_info>"
         "</oxel:param_set></oxel:contents></cmd>";
}

// Repeats a piece (with its number when it holds "#") until size bytes.
std::string repeat(const std::string& piece, size_t size) {
  // Whole pieces only, so the result may overshoot size by less than one piece; a size of 0 gives
  // an empty string. The piece must not be empty, or the loop would not end.
  std::string out;
  for (size_t i = 0; out.size() < size; ++i) {
    std::string p = piece;
    size_t at = p.find('#');
    // Only the first "#" is replaced, counting from 0. Root attributes depend on it, as XML
    // forbids the same attribute name twice in one tag.
    if (at != std::string::npos) p.replace(at, 1, std::to_string(i));
    out += p;
  }
  return out;
}

// The size governs the repeated part alone; the fixed elements come on top, which is why the
// benchmarks report xml.size() and not the requested size.
std::string answerOf(int shape, size_t size) {
  switch (shape) {
    // Each piece ends in a comma, so a last name closes the list: 44,000 bytes give 4,000 pieces
    // of 11 bytes and 4,001 names.
    case 0: return capability("", repeat("stationery,", size) + "stationery", "");
    case 1: return capability("", "stationery", repeat("<oxel:margin_border papersize=\"na_index-4x6_4x6in\">1,2,3,4</oxel:margin_border>", size));
    // At 10,000 bytes this makes 1,111 attributes, a0 to a1110, since the pieces lengthen from 7
    // to 10 bytes as the number gains digits.
    case 2: return capability(repeat(" a#=\"v\"", size), "stationery", "");
    case 3: return status("", repeat("<oxel:item id=\"#\"><oxel:summary>InkLow</oxel:summary><oxel:severity>20</oxel:severity></oxel:item>", size));
    default: return status(repeat(" a#=\"v\"", size), "<oxel:item id=\"1\"><oxel:summary>InkLow</oxel:summary></oxel:item>");
  }
}

// Call it after the timing loop, when state.iterations() holds the final count.
void perByte(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  // The library multiplies the value by the iterations, divides by the time and inverts the
  // result. For 10,000 bytes in 20 microseconds, 1e-5 / 2e-5 s is 0.5, inverted to 2 ns/byte.
  state.counters["ns/byte"] =
      benchmark::Counter(static_cast<double>(bytes) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

// Shapes 0 to 2: the aggregated colour modes, the paper types and one paper
// type's record, as printer management reads them at acquisition.
void BM_Capability(benchmark::State& state) {
  // Built before the loop, so that generating the text is not timed.
  const std::string xml = answerOf(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  const uint32_t n = static_cast<uint32_t>(xml.size());
  // One iteration passes the same answer to three reader calls, so ns/byte is their sum, with the
  // freeing of both lists included.
  for (auto _ : state) {
    uint16_t* list = nullptr;
    int32_t count = 0;
    benchmark::DoNotOptimize(
        VESK_GetCapabilityList(VESK_BuiltinPaperSizeTable(), xml.c_str(), n, VESK_CAP_PRINTCOLORMODE, &list, &count));
    VESK_Free(list);
    list = nullptr;
    benchmark::DoNotOptimize(
        VESK_GetCapabilityList(VESK_BuiltinPaperSizeTable(), xml.c_str(), n, VESK_CAP_PAPERTYPE, &list, &count));
    VESK_Free(list);
    VESK_PAPERTYPE_DEPENDENT_INFO type;
    type.version = 4;
    // Passed by address, so it is set back to 0 in each iteration to start every read alike.
    int32_t index = 0;
    benchmark::DoNotOptimize(VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(xml.c_str(), n, &index, &type));
  }
  perByte(state, xml.size());
}

void BM_Status(benchmark::State& state) {
  const std::string xml = answerOf(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    VESK_STATUS_INFO info;
    benchmark::DoNotOptimize(VESK_ParseStatusResponsePrint(VESK_BuiltinPaperSizeTable(), xml.c_str(),
                                                           static_cast<uint32_t>(xml.size()), &info));
  }
  perByte(state, xml.size());
}

void sizes(benchmark::internal::Benchmark* b, int firstShape, int lastShape) {
  for (int shape = firstShape; shape <= lastShape; ++shape) {
    // The order matters: the benchmarks read the shape from range(0) and the size from range(1).
    for (int64_t size : {10'000, 100'000, 1'000'000, 10'000'000}) b->Args({shape, size});
  }
  b->ArgNames({"shape", "bytes"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Capability)->Apply([](benchmark::internal::Benchmark* b) {
  // One paper type listed again and again (4,000 times at 44 KB), up to the
  // longest list a reader hands out (65,535 entries); a longer one is refused.
  for (int64_t size : {10'000, 44'000, 100'000, 700'000}) b->Args({0, size});
  // Shape 0 stays out of this call because 1,000,000 bytes would already list 90,911 names, over
  // the limit. The names, unit and real-time setting made in sizes still apply to its runs, as
  // they belong to the whole benchmark.
  sizes(b, 1, 2);
});
BENCHMARK(BM_Status)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, 3, 4); });

}  // namespace

BENCHMARK_MAIN();
