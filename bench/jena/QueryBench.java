// The peer of bench_query.py: Jena ARQ over an in-memory dataset.
//
// Loads an N-Triples file once into one of Jena's in-memory datasets ("general": the default
// graph-backed dataset; "txn": the transactional in-memory dataset), then runs each query of a
// query file (blocks separated by a line holding only "#--") repeatedly for about `seconds`
// seconds after a warm-up (as long, and at least 5 runs), parsing, planning and executing it
// every time and consuming every row. The runs are timed in batches of at least 0.5 s of process
// CPU time (garbage collection included); the best batch counts, which keeps other load on the
// machine out of the figure. Prints one line per query: "<index> <seconds per run> <rows>". Load
// and JVM start are not measured.
import java.lang.management.ManagementFactory;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.apache.jena.query.Dataset;
import org.apache.jena.query.DatasetFactory;
import org.apache.jena.query.Query;
import org.apache.jena.query.QueryExecution;
import org.apache.jena.query.QueryExecutionFactory;
import org.apache.jena.query.QueryFactory;
import org.apache.jena.query.ResultSet;
import org.apache.jena.riot.RDFDataMgr;

public final class QueryBench {
  private static long runOnce(String text, Dataset dataset) {
    Query query = QueryFactory.create(text);
    try (QueryExecution exec = QueryExecutionFactory.create(query, dataset)) {
      if (query.isAskType()) return exec.execAsk() ? 1 : 0;
      ResultSet rs = exec.execSelect();
      long rows = 0;
      while (rs.hasNext()) {
        rs.next();
        rows++;
      }
      return rows;
    }
  }

  private static long cpuNanos() {
    return ((com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean())
        .getProcessCpuTime();
  }

  public static void main(String[] args) throws Exception {
    boolean txn = args.length > 3 && args[3].equals("txn");
    Dataset dataset = txn ? DatasetFactory.createTxnMem() : DatasetFactory.create();
    if (txn) dataset.begin(org.apache.jena.query.ReadWrite.WRITE);
    RDFDataMgr.read(dataset, args[0]);
    if (txn) {
      dataset.commit();
      dataset.begin(org.apache.jena.query.ReadWrite.READ);
    }
    double seconds = Double.parseDouble(args[2]);
    List<String> queries = new ArrayList<>();
    StringBuilder current = new StringBuilder();
    for (String line : Files.readAllLines(Path.of(args[1]))) {
      if (line.equals("#--")) {
        queries.add(current.toString());
        current.setLength(0);
      } else {
        current.append(line).append('\n');
      }
    }
    if (current.length() > 0) queries.add(current.toString());
    System.out.println("loaded");
    System.out.flush();
    for (int i = 0; i < queries.size(); i++) {
      String text = queries.get(i);
      long rows = 0;
      long warmEnd = System.nanoTime() + (long) (seconds * 1e9);
      int warm = 0;
      while (System.nanoTime() < warmEnd || warm < 5) {
        rows = runOnce(text, dataset);
        warm++;
      }
      double best = Double.MAX_VALUE;
      long end = System.nanoTime() + (long) (seconds * 1e9);
      int batches = 0;
      while (System.nanoTime() < end || batches < 3) {
        long start = cpuNanos();
        long used;
        int runs = 0;
        do {
          rows = runOnce(text, dataset);
          runs++;
          used = cpuNanos() - start;
        } while (used < 500_000_000L);
        best = Math.min(best, used / 1e9 / runs);
        batches++;
      }
      System.out.println(i + " " + best + " " + rows);
      System.out.flush();
    }
    if (txn) dataset.end();
  }
}
