// What the build hands the page's script (src/page/page_build.cmake): the
// log search worker's script, built from js/log_worker_main.js.
declare const LOG_WORKER_SCRIPT: string;
