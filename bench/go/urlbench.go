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

// The same three shapes as hostile() in bench/uri_bench.cpp.
func hostile(shape, n int) string {
	var b strings.Builder
	switch shape {
	case 0:
		b.WriteString("branchlet://run/570?")
		for b.Len() < n {
			b.WriteString("args=%41+&")
		}
	case 1:
		b.WriteString("branchlet://run/570")
		for b.Len() < n {
			b.WriteString("%2Fa")
		}
	default:
		b.WriteString(strings.Repeat(" ", n/4))
		b.WriteString("branchlet://run/570?args=")
		b.WriteString(strings.Repeat("x", n/2))
		b.WriteString(strings.Repeat("\t", n/4))
		b.WriteString("\x01")
	}
	return b.String()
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
	for shape := 0; shape < 3; shape++ {
		for _, n := range []int{1 << 10, 1 << 14, 1 << 17, 1 << 20} {
			entries = append(entries, entry{fmt.Sprintf("longHostileLink/%d/%d", shape, n), hostile(shape, n)})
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
