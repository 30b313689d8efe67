// The peer of bench_query.py: Jena ARQ over an in-memory dataset.
//
// Loads an N-Triples file once, then runs each query of a query file (blocks separated by a line
// holding only "#--") repeatedly for about `seconds` seconds after a warm-up, parsing, planning
// and executing it every time and consuming every row. Prints one line per query:
// "<index> <runs> <seconds> <rows>". Load and JVM start are not measured.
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

  public static void main(String[] args) throws Exception {
    Dataset dataset = DatasetFactory.createTxnMem();
    dataset.begin(org.apache.jena.query.ReadWrite.WRITE);
    RDFDataMgr.read(dataset, args[0]);
    dataset.commit();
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
    dataset.begin(org.apache.jena.query.ReadWrite.READ);
    for (int i = 0; i < queries.size(); i++) {
      String text = queries.get(i);
      long rows = 0;
      long warmEnd = System.nanoTime() + (long) (seconds * 0.5e9);
      int warm = 0;
      while (System.nanoTime() < warmEnd || warm < 2) {
        rows = runOnce(text, dataset);
        warm++;
      }
      int runs = 0;
      long start = System.nanoTime();
      long end = start + (long) (seconds * 1e9);
      long now = start;
      while (now < end || runs < 3) {
        rows = runOnce(text, dataset);
        runs++;
        now = System.nanoTime();
      }
      System.out.println(i + " " + runs + " " + ((now - start) / 1e9) + " " + rows);
      System.out.flush();
    }
    dataset.end();
  }
}
