// Go's net/url on the links of bench/uri_bench.cpp: url.Parse, then Query
// when the parse succeeds, per call. Prints one JSON object per line,
// {"name": ..., "ns_per_op": ...}, with the C++ benchmark's names.
//
//	go run bench/go/urlbench.go [-benchtime 200ms] [-filter regexp]
package main

import (
	"encoding/json"
	"flag"
	"fmt"
	"net/url"
	"os"
	"regexp"
	"strings"
	"testing"
)

var (
	sink    url.Values
	message string
)

// What ParseBranchletURI's work amounts to in Go: the parse, the decoded
// query of a link that parses, and the message of one that does not (the
// C++ parser always hands back its message, so Go's must be made too).
func parse(link string) {
	u, err := url.Parse(link)
	if err != nil {
		message = err.Error()
		return
	}
	sink = u.Query()
}

// head, then piece again and again until the text is at least n bytes
// long, then tail: repeated() of bench/hostile_links.h.
func repeated(head, piece string, n int, tail string) string {
	var b strings.Builder
	b.WriteString(head)
	for b.Len() < n {
		b.WriteString(piece)
	}
	b.WriteString(tail)
	return b.String()
}

// The shapes of bench/hostile_links.h, in its order and under its names.
var shapes = []struct {
	name string
	make func(n int) string
}{
	{"many_params", func(n int) string { return repeated("branchlet://run/570?", "args=%41+&", n, "") }},
	{"path_separators", func(n int) string { return repeated("branchlet://run/570", "%2Fa", n, "") }},
	{"refused_padded", func(n int) string {
		return strings.Repeat(" ", n/4) + "branchlet://run/570?args=" + strings.Repeat("x", n/2) +
			strings.Repeat("\t", n/4) + "\x01"
	}},
	{"args_blanks", func(n int) string { return repeated("branchlet://run/570?branch=beta&args=", "+", n, "") }},
	{"args_escaped_blanks", func(n int) string {
		return repeated("branchlet://run/570?branch=beta&args=", "%20", n, "-novid")
	}},
	{"args_escapes", func(n int) string { return repeated("branchlet://run/570?args=", "%2D", n, "") }},
	{"args_long", func(n int) string {
		return repeated("branchlet://run/570?branch=beta&args=", "-novid+%2Dx+", n, "")
	}},
	{"branch_padded", func(n int) string {
		return repeated(repeated("branchlet://run/570?branch=", "%20", n/2, "beta"), "%20", n, "")
	}},
	{"branch_refused", func(n int) string { return repeated("branchlet://run/570?branch=", "b", n, "") }},
	{"path_branch_refused", func(n int) string { return repeated("branchlet://run/570/", "b", n, "") }},
	{"appid_refused", func(n int) string { return repeated("branchlet://run/", "1", n, "") }},
}

func main() {
	benchtime := flag.String("benchtime", "200ms", "how long each benchmark runs")
	filter := flag.String("filter", "", "run only the benchmarks whose names match")
	testing.Init()
	flag.Parse()
	// One run per benchmark, as long as -benchtime, like Google Benchmark's
	// --benchmark_min_time: ns/op is the mean over that run.
	flag.Set("test.benchtime", *benchtime)
	match := regexp.MustCompile(*filter)
	type entry struct {
		name, link string
	}
	entries := []entry{
		{"typical/run_branch_args", "branchlet://run/570?branch=beta&args=-novid"},
		{"typical/host_shape", "branchlet://570/beta"},
		{"typical/refused_branch", "branchlet://run/570?branch=beta%20two"},
	}
	for _, shape := range shapes {
		for _, n := range []int{1 << 10, 1 << 14, 1 << 18, 1 << 20} {
			entries = append(entries, entry{fmt.Sprintf("longHostileLink/%s/%d", shape.name, n), shape.make(n)})
		}
	}
	out := json.NewEncoder(os.Stdout)
	for _, e := range entries {
		if !match.MatchString(e.name) {
			continue
		}
		link := e.link
		r := testing.Benchmark(func(b *testing.B) {
			for i := 0; i < b.N; i++ {
				parse(link)
			}
		})
		out.Encode(map[string]any{"name": e.name, "ns_per_op": float64(r.T.Nanoseconds()) / float64(r.N)})
	}
}
