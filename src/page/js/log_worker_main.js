// @ts-check
// The log search's worker, as an entry point of its own: esbuild builds it
// apart from the page's script, holding just what the worker runs, and the
// page starts it from that text (LOG_WORKER_SCRIPT), so that minifying
// either cannot break the names the other calls.
import { logWorkerServe } from './log_worker.js';

logWorkerServe(/** @type {any} */ (self));
