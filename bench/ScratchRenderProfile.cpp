/*
 * Builds a synthetic room and decoder from the positional arguments order, pe, pl and frames
 * (defaults 5, 10, 100, 20000) and loads them into a SpatialAudioRender. It then calls process
 * frames times on two constant 192-sample input channels and prints the calling thread's CPU time
 * per call in microseconds, with that figure divided by 40 printed as a percentage.
 */
#include "engine/SpatialAudioRender.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>
int main (int argc, char** argv)
{
    const int order = argc > 1 ? atoi (argv[1]) : 5;
    const int pe = argc > 2 ? atoi (argv[2]) : 10;
    const int pl = argc > 3 ? atoi (argv[3]) : 100;
    const int frames = argc > 4 ? atoi (argv[4]) : 20000;
    using namespace fixtures;
    // Room and decoder both get (order+1)² channels, for example 36 at the default order 5.
    const auto room = RenderDataWriter::writeRoom (RenderDataGenerator::makeRoom ((order+1)*(order+1), pe, pl, RenderDataGenerator::Shape::delta));
    const auto dec = RenderDataWriter::writeDecoder (RenderDataGenerator::makeDecoder ((order+1)*(order+1), RenderDataGenerator::Shape::delta));
    SpatialAudioRender r (order, 192, 2);
    if (! r.loadRenderData (RenderDataBlock (room.data(), room.size()), RenderDataBlock (dec.data(), dec.size()))) return 1;
    std::vector<float> a (192, 0.1f), b (192, 0.2f), c (192), d (192);
    const float* in[2] = { a.data(), b.data() }; float* out[2] = { c.data(), d.data() };
    // Thread CPU time leaves out any time the thread spends descheduled.
    timespec t0, t1; clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t0);
    for (int i = 0; i < frames; ++i) { r.process (in, out, 2, 192); benchmark::DoNotOptimize (c.data()); }
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t1);
    const double us = ((t1.tv_sec - t0.tv_sec) * 1e9 + (t1.tv_nsec - t0.tv_nsec)) / 1000.0 / frames;
    std::printf ("order %d pe %d pl %d: %.1f us/frame (%.2f %%)\n", order, pe, pl, us, us / 40.0);
}
