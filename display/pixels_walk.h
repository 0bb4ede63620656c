// The pixel-run operations, written once over a width's primitives, and the one
// walk that serves them all. Included by pixels_simd.cpp once per width, inside
// a namespace of its own that names the width Level and within that width's
// target: a function that passes a vector must be built for an instruction set
// that has it, so each width gets its own copy. Hence no include guard and no
// includes of its own.

// A vector loaded once and kept in a register: the compiler would otherwise fold
// each use into an instruction that loads it again, and every load of a vector
// that crosses a cache line costs two.
template <class V>
[[gnu::always_inline]] inline V held(V v)
{
#if CPU_X86
    asm("" : "+v"(v));
#endif
    return v;
}

// An operation worked vector by vector: work(s, d) is the new destination.
template <class L, class Work>
struct Each {
    using V = typename L::V;
    Work work;
    static constexpr bool streams = Work::streams, pairs = false;

    template <bool Stream = false>
    [[gnu::always_inline]] void step(Pixel* d, const Pixel* s) const
    {
        const V source = L::load(s);
        if constexpr (Work::reads_destination)
            L::template store<Stream>(d, work(source, held(L::load(d))));
        else
            L::template store<Stream>(d, work(source, source));
    }
    [[gnu::always_inline]] void part(Pixel* d, const Pixel* s, typename L::Mask m) const
    {
        const V source = L::load_part(s, m);
        if constexpr (Work::reads_destination)
            L::store_part(d, work(source, L::load_part(d, m)), m);
        else
            L::store_part(d, work(source, source), m);
    }
};

template <class L>
struct Copy {
    static constexpr bool reads_destination = false, streams = true;
    explicit Copy(std::uint32_t) {}
    [[gnu::always_inline]] typename L::V operator()(typename L::V s, typename L::V) const { return s; }
};

template <class L>
struct Multiply {
    static constexpr bool reads_destination = true, streams = false;
    explicit Multiply(std::uint32_t) {}
    [[gnu::always_inline]] typename L::V operator()(typename L::V s, typename L::V d) const
    {
        return L::multiply(s, d);
    }
};

template <class L>
struct BlendScaled {
    static constexpr bool reads_destination = true, streams = false;
    typename L::V factor;
    [[gnu::always_inline]] explicit BlendScaled(std::uint32_t f) : factor(L::factor(f)) {}
    [[gnu::always_inline]] typename L::V operator()(typename L::V s, typename L::V d) const
    {
        return L::blend(s, d, L::scaled(L::alpha(s), factor));
    }
};

template <class L>
struct Blend {
    static constexpr bool reads_destination = true, streams = false;
    explicit Blend(std::uint32_t) {}
    [[gnu::always_inline]] typename L::V operator()(typename L::V s, typename L::V d) const
    {
        return L::blend(s, d, L::alpha(s));
    }
};

template <class L>
struct BlendDimmed {
    static constexpr bool reads_destination = true, streams = false;
    typename L::V amount;
    [[gnu::always_inline]] explicit BlendDimmed(std::uint32_t a) : amount(L::set32(a)) {}
    [[gnu::always_inline]] typename L::V operator()(typename L::V s, typename L::V d) const
    {
        const typename L::V dimmed = L::less(s, amount);
        return L::blend(dimmed, d, L::alpha(dimmed));
    }
};

// By pairs: vectors hold whole pairs as long as the walk keeps them at even
// Pixels. Two transparent Pixels blend to the destination itself, so one select
// of the opaque pairs over the blend is exact; the shortcuts skip work. A short
// last vector is loaded with zeros beyond the run: an odd last Pixel then pairs
// with a transparent one, never an opaque pair, and is blended as it must be.
template <class L>
struct BlendSparse {
    using V = typename L::V;
    static constexpr bool streams = false, pairs = true;
    explicit BlendSparse(std::uint32_t) {}

    template <bool Stream = false>
    [[gnu::always_inline]] void step(Pixel* d, const Pixel* s) const
    {
        const V source = L::load(s);
        if (L::invisible(source))
            return;
        const auto opaque = L::opaque_pairs(source);
        if (L::all(opaque))
            return L::store(d, source);
        L::store(d, L::select(opaque, source, L::blend(source, L::load(d), L::alpha(source))));
    }
    [[gnu::always_inline]] void part(Pixel* d, const Pixel* s, typename L::Mask m) const
    {
        const V source = L::load_part(s, m);
        if (L::invisible(source))
            return;
        const V blended = L::blend(source, L::load_part(d, m), L::alpha(source));
        L::store_part(d, L::select(L::opaque_pairs(source), source, blended), m);
    }
};

// The one walk: a run of one vector or less at once; else whole vectors, from a
// vector boundary of the destination on for runs long enough that the width
// gains by it (and copies long enough to flush the caches, which then store past
// them), the Pixels before and after them as masked vectors.
template <class L, class Op>
[[gnu::always_inline]] inline void walk(Pixel* d, const Pixel* s, std::uint32_t count, const Op& op)
{
    constexpr std::uint32_t N = L::N;
    if (count <= N) {  // one vector at most: the shortest way through
        if (count == N)
            op.step(d, s);
        else if (count)
            op.part(d, s, L::lanes(count));
        return;
    }
    std::uint32_t i = 0;
    const auto address = reinterpret_cast<std::uintptr_t>(d);
    const auto below = std::uint32_t(address % (N * 4) / 4);  // Pixels from the boundary below to d
    const bool streaming = Op::streams && std::uint64_t(count) * 8 >= STREAM_MIN_BYTES;
    if ((count >= L::ALIGN_FROM || streaming) && address % 4 == 0 && !(Op::pairs && below % 2)) {
        if (below) {
            L::first_part(op, d, s, below);
            i = N - below;
        }
        if (streaming) {
            // from a line boundary on, so that the streamed stores fill whole lines
            while (reinterpret_cast<std::uintptr_t>(d + i) % 64 && count - i >= N) {
                op.step(d + i, s + i);
                i += N;
            }
            for (; count - i >= N; i += N)
                op.template step<true>(d + i, s + i);
            L::fence();
        }
    }
    for (; count - i >= N; i += N)
        op.step(d + i, s + i);
    if (i < count)
        op.part(d + i, s + i, L::lanes(count - i));
}

// The operation at this width: the walk and the operation inlined into it.
template <template <class> class Work>
void run(Pixel* d, const Pixel* s, std::uint32_t count, std::uint32_t value)
{
    if constexpr (requires { Work<Level>::pairs; })
        walk<Level>(d, s, count, Work<Level>(value));
    else
        walk<Level>(d, s, count, Each<Level, Work<Level>>{Work<Level>(value)});
}

// The functions the tables hold, in the order of PixelsOp.
inline constexpr std::array<PixelsRun, 6> RUNS = {
    run<Copy>, run<Multiply>, run<BlendScaled>, run<Blend>, run<BlendSparse>, run<BlendDimmed>,
};
